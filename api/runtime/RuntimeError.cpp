#include "api/runtime/RuntimeError.h"

namespace vx::http {

RuntimeError::RuntimeError(Kind kind, QString description, std::exception_ptr underlying)
    : Error(std::move(description))
    , kind_(kind)
    , underlying_(std::move(underlying))
{
}

RuntimeError RuntimeError::unexpectedContentType(const QString& expected, const QString& received)
{
    return RuntimeError(Kind::unexpectedContentType,
                        QStringLiteral("Unexpected content type, expected: %1, received: %2").arg(expected, received),
                        nullptr);
}

RuntimeError RuntimeError::missingRequiredResponseBody()
{
    return RuntimeError(Kind::missingRequiredResponseBody, QStringLiteral("Missing required response body"), nullptr);
}

RuntimeError RuntimeError::transportFailed(std::exception_ptr error)
{
    return RuntimeError(Kind::transportFailed, QStringLiteral("Transport threw an error."), std::move(error));
}

RuntimeError RuntimeError::middlewareFailed(const QString& middlewareType, std::exception_ptr error)
{
    return RuntimeError(Kind::middlewareFailed,
                        QStringLiteral("Middleware of type '%1' threw an error.").arg(middlewareType), std::move(error));
}

} // namespace vx::http
