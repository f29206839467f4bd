#include "chat-protocol/DecodingError.h"

namespace vx {

namespace {

QString location(const QStringList& codingPath)
{
    return codingPath.isEmpty() ? QString() : QStringLiteral(" for key \"%1\"").arg(codingPath.join(u'.'));
}

} // namespace

DecodingError::DecodingError(Kind kind, QStringList codingPath, QString expected, QString found, QString description)
    : Error(std::move(description))
    , kind_(kind)
    , codingPath_(std::move(codingPath))
    , expected_(std::move(expected))
    , found_(std::move(found))
{
}

QString DecodingError::describe(Kind kind, const QStringList& codingPath, const QString& expected, const QString& found)
{
    switch (kind) {
    case Kind::keyNotFound:
        return QStringLiteral("No value associated with key \"%1\".").arg(codingPath.join(u'.'));
    case Kind::valueNotFound:
        return QStringLiteral("Expected %1%2 but found null instead.").arg(expected, location(codingPath));
    case Kind::typeMismatch:
        return QStringLiteral("Expected %1%2 but found %3 instead.").arg(expected, location(codingPath), found);
    case Kind::dataCorrupted:
        return codingPath.isEmpty() ? found + u'.'
                                    : QStringLiteral("Invalid value for key \"%1\": %2.").arg(codingPath.join(u'.'), found);
    }
    return {};
}

DecodingError DecodingError::keyNotFound(QStringList codingPath)
{
    auto description = describe(Kind::keyNotFound, codingPath, {}, {});
    return DecodingError(Kind::keyNotFound, std::move(codingPath), {}, {}, std::move(description));
}

DecodingError DecodingError::valueNotFound(QStringList codingPath, const QString& expected)
{
    auto description = describe(Kind::valueNotFound, codingPath, expected, {});
    return DecodingError(Kind::valueNotFound, std::move(codingPath), expected, {}, std::move(description));
}

DecodingError DecodingError::typeMismatch(QStringList codingPath, const QString& expected, const QString& found)
{
    auto description = describe(Kind::typeMismatch, codingPath, expected, found);
    return DecodingError(Kind::typeMismatch, std::move(codingPath), expected, found, std::move(description));
}

DecodingError DecodingError::dataCorrupted(QStringList codingPath, const QString& reason)
{
    auto description = describe(Kind::dataCorrupted, codingPath, {}, reason);
    return DecodingError(Kind::dataCorrupted, std::move(codingPath), {}, reason, std::move(description));
}

DecodingError DecodingError::prefixed(const QString& key) const
{
    QStringList path = codingPath_;
    path.prepend(key);
    auto description = describe(kind_, path, expected_, found_);
    return DecodingError(kind_, std::move(path), expected_, found_, std::move(description));
}

} // namespace vx
