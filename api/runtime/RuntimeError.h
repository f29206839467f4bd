#pragma once

#include "core/runtime/Error.h"

#include <QString>

#include <exception>

namespace vx::http {

// A failure of the client runtime itself. Its description is the cause text that a
// ClientError shows; a failure that wraps another error (transport, middleware) carries it.
class RuntimeError : public Error {
public:
    enum class Kind {
        unexpectedContentType,
        missingRequiredResponseBody,
        transportFailed,
        middlewareFailed,
    };

    static RuntimeError unexpectedContentType(const QString& expected, const QString& received);
    static RuntimeError missingRequiredResponseBody();
    static RuntimeError transportFailed(std::exception_ptr error);
    static RuntimeError middlewareFailed(const QString& middlewareType, std::exception_ptr error);

    Kind kind() const noexcept { return kind_; }
    // The wrapped error, or null for the runtime's own failures.
    std::exception_ptr underlyingError() const noexcept { return underlying_; }

private:
    RuntimeError(Kind kind, QString description, std::exception_ptr underlying);

    Kind kind_;
    std::exception_ptr underlying_;
};

} // namespace vx::http
