#include "api/schemas/SelectionContextData.h"

#include "context/UIModel/DecodingError.h"

namespace vx::json {
namespace {

// Reads a member with the accessibility model's own reader and reports its failure as a
// decoding error at the member's path.
template <typename T>
T decodeModel(const ObjectDecoder& object, std::string_view key, const Json& value)
{
    try {
        return T::fromJSON(value);
    } catch (const UIModel::DecodingError& error) {
        CodingPath path = object.decoder().codingPath();
        path.push_back(CodingKey{QString::fromUtf8(key.data(), qsizetype(key.size())), std::nullopt});
        std::optional<CodingKey> missing;
        const QStringList inner = error.keyPath().split(QLatin1Char('.'), Qt::SkipEmptyParts);
        for (const QString& part : inner)
            path.push_back(CodingKey{part, std::nullopt});
        DecodingError::Kind kind = DecodingError::Kind::dataCorrupted;
        if (error.kind() == UIModel::DecodingError::Kind::keyNotFound) {
            kind = DecodingError::Kind::keyNotFound;
            if (!path.empty()) {
                missing = path.back();
                path.pop_back();
            }
        } else if (error.kind() == UIModel::DecodingError::Kind::typeMismatch) {
            kind = DecodingError::Kind::typeMismatch;
        }
        throw DecodingError(kind, std::move(path), error.localizedDescription(), missing);
    }
}

template <typename T>
T requiredModel(const ObjectDecoder& object, std::string_view key)
{
    const Json* value = object.find(key);
    if (!value)
        object.keyNotFound(key);
    if (value->is_null()) {
        const Decoder::Link link{object.decoder().link(), key, 0, false};
        Decoder(*value, &link).valueNotFound("an object");
    }
    return decodeModel<T>(object, key, *value);
}

template <typename T>
std::optional<T> optionalModel(const ObjectDecoder& object, std::string_view key)
{
    const Json* value = object.find(key);
    if (!value || value->is_null())
        return std::nullopt;
    return decodeModel<T>(object, key, *value);
}

} // namespace

SelectionContextData Coding<SelectionContextData>::decode(const Decoder& decoder)
{
    const ObjectDecoder object = decoder.object();
    // "type" is not read: the value is always a selection context.
    auto selection = requiredModel<UIModel::ElementSelection>(object, "selection");
    auto properties = requiredModel<UIModel::ElementProperties>(object, "properties");
    auto key = object.optional<QString>("key");
    auto window = optionalModel<UIModel::Window>(object, "window");
    auto application = optionalModel<UIModel::Application>(object, "application");
    return SelectionContextData(std::move(selection), std::move(properties), std::move(key), std::move(window),
                                std::move(application));
}

} // namespace vx::json
