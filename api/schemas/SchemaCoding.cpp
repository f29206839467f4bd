#include "api/schemas/SchemaCoding.h"

namespace vx::Components::Schemas::coding {

void invalidEnumValue(const json::Decoder& decoder, std::string_view enumName, const std::string& value)
{
    decoder.dataCorrupted(
        QStringLiteral("Cannot initialize %1 from invalid String value %2")
            .arg(QString::fromUtf8(enumName.data(), qsizetype(enumName.size())), QString::fromStdString(value)));
}

void decodeConstant(const json::ObjectDecoder& object, std::string_view key, std::string_view constant,
                    std::string_view enumName)
{
    const std::string& value = object.requiredRawString(key);
    if (value == constant)
        return;
    const json::Decoder::Link link{object.decoder().link(), key, 0, false};
    invalidEnumValue(json::Decoder(*object.find(key), &link), enumName, value);
}

} // namespace vx::Components::Schemas::coding
