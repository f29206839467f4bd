#include "signin/JsonFields.h"

#include "signin/DecodingError.h"

namespace vx::json_fields {

const Json& object(const Json& value, const QString& what)
{
    if (!value.is_object())
        throw DecodingError::typeMismatch(what, QStringLiteral("a dictionary"));
    return value;
}

const Json& valueOf(const Json& object, const std::string& key)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

std::optional<QString> textOf(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

QString requiredText(const Json& object, const std::string& key)
{
    const QString name = QString::fromStdString(key);
    if (!object.is_object() || !object.contains(key))
        throw DecodingError::keyNotFound(name);
    const Json& value = object.at(key);
    if (value.is_null())
        throw DecodingError::valueNotFound(name, QStringLiteral("String"));
    if (!value.is_string())
        throw DecodingError::typeMismatch(name, QStringLiteral("String"));
    return QString::fromStdString(value.get<std::string>());
}

std::optional<QString> optionalText(const Json& object, const std::string& key)
{
    const Json& value = valueOf(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw DecodingError::typeMismatch(QString::fromStdString(key), QStringLiteral("String"));
    return QString::fromStdString(value.get<std::string>());
}

const Json& requiredObject(const Json& object, const std::string& key)
{
    const QString name = QString::fromStdString(key);
    if (!object.is_object() || !object.contains(key))
        throw DecodingError::keyNotFound(name);
    const Json& value = object.at(key);
    if (value.is_null())
        throw DecodingError::valueNotFound(name, QStringLiteral("a dictionary"));
    if (!value.is_object())
        throw DecodingError::typeMismatch(name, QStringLiteral("a dictionary"));
    return value;
}

std::optional<Json> parse(const QByteArray& body)
{
    Json value = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

void putOptionalText(Json& object, const std::string& key, const std::optional<QString>& value)
{
    if (value)
        object[key] = value->toStdString();
}

} // namespace vx::json_fields
