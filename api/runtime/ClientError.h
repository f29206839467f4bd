#pragma once

#include "platform/http/HttpBody.h"
#include "platform/http/HttpTypes.h"
#include "core/runtime/Error.h"

#include <QString>
#include <QUrl>

#include <any>
#include <exception>
#include <optional>

namespace vx::http {

// The one error of a client call: what went wrong (the cause), the error underneath and as
// much of the call's context as existed. Its text names the operation, the cause and the
// underlying error; it never includes request headers or bodies.
class ClientError : public Error {
public:
    struct Context {
        QString operationId;
        std::any operationInput;
        std::optional<Request> request;
        std::optional<Body> requestBody;
        std::optional<QUrl> baseURL;
        std::optional<Response> response;
        std::optional<Body> responseBody;
    };

    ClientError(Context context, QString causeDescription, std::exception_ptr underlyingError);

    // Turns any failure inside a call into a ClientError: one that already is passes with
    // the context it lacks filled in; a RuntimeError gives its own text as the cause and its
    // wrapped error (or itself) as the underlying error; anything else has the cause "Unknown".
    static ClientError make(std::exception_ptr error, const Context& context);

    const QString& operationId() const { return context_.operationId; }
    const std::any& operationInput() const { return context_.operationInput; }
    const std::optional<Request>& request() const { return context_.request; }
    const std::optional<Body>& requestBody() const { return context_.requestBody; }
    const std::optional<QUrl>& baseURL() const { return context_.baseURL; }
    const std::optional<Response>& response() const { return context_.response; }
    const std::optional<Body>& responseBody() const { return context_.responseBody; }
    const QString& causeDescription() const { return cause_; }
    std::exception_ptr underlyingError() const { return underlying_; }

private:
    Context context_;
    QString cause_;
    std::exception_ptr underlying_;
};

} // namespace vx::http
