#include "chat-protocol/JsonReader.h"

namespace vx {

JsonReader::JsonReader(const Json& value)
    : object_(value)
{
    if (!value.is_object())
        throw DecodingError::typeMismatch({}, QStringLiteral("an object"), kindName(value));
}

const Json* JsonReader::find(std::string_view key) const
{
    const auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

const Json& JsonReader::present(std::string_view key) const
{
    const Json* value = find(key);
    if (!value)
        throw DecodingError::keyNotFound({keyText(key)});
    return *value;
}

QString JsonReader::requiredString(std::string_view key) const
{
    const Json& value = present(key);
    if (value.is_null())
        throw DecodingError::valueNotFound({keyText(key)}, QStringLiteral("a string"));
    return string(value, {keyText(key)});
}

std::optional<QString> JsonReader::optionalString(std::string_view key) const
{
    const Json* value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    return string(*value, {keyText(key)});
}

std::optional<bool> JsonReader::optionalBool(std::string_view key) const
{
    const Json* value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_boolean())
        throw DecodingError::typeMismatch({keyText(key)}, QStringLiteral("a Boolean"), kindName(*value));
    return value->get<bool>();
}

QString JsonReader::string(const Json& value, const QStringList& codingPath)
{
    if (!value.is_string())
        throw DecodingError::typeMismatch(codingPath, QStringLiteral("a string"), kindName(value));
    const auto& bytes = value.get_ref<const std::string&>();
    if (!isValidUtf8(bytes))
        throw DecodingError::dataCorrupted(codingPath, QStringLiteral("the text is not valid UTF-8"));
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

bool JsonReader::isValidUtf8(std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length;
        char32_t minimum;
        char32_t code;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, minimum = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, minimum = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, minimum = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values beyond Unicode are not UTF-8.
        if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        p += length;
    }
    return true;
}

QString JsonReader::kindName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::boolean: return QStringLiteral("a Boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return QStringLiteral("a number");
    case Json::value_t::string: return QStringLiteral("a string");
    case Json::value_t::array: return QStringLiteral("an array");
    case Json::value_t::object: return QStringLiteral("an object");
    case Json::value_t::binary: return QStringLiteral("binary data");
    case Json::value_t::discarded: return QStringLiteral("a discarded value");
    }
    return QStringLiteral("an unknown value");
}

} // namespace vx
