#include "context/UIModel/DecodingError.h"

namespace vx::UIModel {

DecodingError::DecodingError(Kind kind, QString keyPath, QString detail)
    : Error(describe(kind, keyPath, detail)), kind_(kind), keyPath_(std::move(keyPath)), detail_(std::move(detail))
{
}

QString DecodingError::describe(Kind kind, const QString& keyPath, const QString& detail)
{
    switch (kind) {
    case Kind::keyNotFound:
        return QStringLiteral("No value associated with key \"%1\".").arg(keyPath);
    case Kind::typeMismatch:
        return keyPath.isEmpty() ? QStringLiteral("Expected %1.").arg(detail)
                                 : QStringLiteral("Expected %1 for key \"%2\".").arg(detail, keyPath);
    case Kind::unknownType:
        return QStringLiteral("Unknown selection type \"%1\"%2.")
            .arg(detail, keyPath == u"type" ? QString() : QStringLiteral(" for key \"%1\"").arg(keyPath));
    }
    return {};
}

DecodingError DecodingError::keyNotFound(const QString& keyPath)
{
    return DecodingError(Kind::keyNotFound, keyPath, QString());
}

DecodingError DecodingError::typeMismatch(const QString& keyPath, const QString& expected)
{
    return DecodingError(Kind::typeMismatch, keyPath, expected);
}

DecodingError DecodingError::unknownType(const QString& type)
{
    return DecodingError(Kind::unknownType, QStringLiteral("type"), type);
}

DecodingError DecodingError::prefixed(const QString& key) const
{
    return DecodingError(kind_, keyPath_.isEmpty() ? key : key + u'.' + keyPath_, detail_);
}

} // namespace vx::UIModel
