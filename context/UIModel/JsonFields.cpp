#include "context/UIModel/JsonFields.h"

#include <cmath>
#include <limits>

namespace vx::UIModel {

std::string JsonFields::utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

const Json& JsonFields::object(const Json& value)
{
    if (!value.is_object())
        throw DecodingError::typeMismatch(QString(), QStringLiteral("an object"));
    return value;
}

namespace {

const Json* member(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json& present(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        throw DecodingError::keyNotFound(QString::fromUtf8(key));
    return *value;
}

QString text(const Json& value, const char* key)
{
    if (!value.is_string())
        throw DecodingError::typeMismatch(QString::fromUtf8(key), QStringLiteral("a string"));
    const std::string& bytes = value.get_ref<const std::string&>();
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

QString JsonFields::requiredString(const Json& object, const char* key)
{
    return text(present(object, key), key);
}

std::optional<QString> JsonFields::optionalString(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    return text(*value, key);
}

qint64 JsonFields::requiredInteger(const Json& object, const char* key)
{
    const Json& value = present(object, key);
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number_unsigned() && value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value.get<quint64>());
    // A whole number written with a fraction part still counts.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2233720368547758e18
            && number < 9.2233720368547758e18)
            return qint64(number);
    }
    throw DecodingError::typeMismatch(QString::fromUtf8(key), QStringLiteral("an integer"));
}

double JsonFields::requiredNumber(const Json& object, const char* key)
{
    const Json& value = present(object, key);
    if (!value.is_number())
        throw DecodingError::typeMismatch(QString::fromUtf8(key), QStringLiteral("a number"));
    return value.get<double>();
}

std::optional<bool> JsonFields::optionalBool(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw DecodingError::typeMismatch(QString::fromUtf8(key), QStringLiteral("a boolean"));
    return value->get<bool>();
}

} // namespace vx::UIModel
