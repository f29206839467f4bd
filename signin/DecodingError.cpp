#include "signin/DecodingError.h"

namespace vx {
namespace {

QString fullText(const QString& key, const QString& description)
{
    if (key.isEmpty())
        return description;
    return QStringLiteral("%1 (key \"%2\")").arg(description, key);
}

} // namespace

DecodingError::DecodingError(Kind kind, QString key, QString description)
    : Error(fullText(key, description))
    , kind_(kind)
    , key_(std::move(key))
    , debugDescription_(std::move(description))
{
}

DecodingError DecodingError::keyNotFound(const QString& key)
{
    return DecodingError(Kind::keyNotFound, key, QStringLiteral("No value associated with key \"%1\".").arg(key));
}

DecodingError DecodingError::valueNotFound(const QString& key, const QString& expected)
{
    return DecodingError(Kind::valueNotFound, key, QStringLiteral("Expected %1 value but found null instead.").arg(expected));
}

DecodingError DecodingError::typeMismatch(const QString& key, const QString& expected)
{
    return DecodingError(Kind::typeMismatch, key, QStringLiteral("Expected to decode %1 but found another kind of value instead.").arg(expected));
}

DecodingError DecodingError::dataCorrupted(const QString& key, const QString& description)
{
    return DecodingError(Kind::dataCorrupted, key, description);
}

} // namespace vx
