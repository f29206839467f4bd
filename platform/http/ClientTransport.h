#pragma once

#include "platform/http/HttpBody.h"
#include "platform/http/HttpTypes.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vx::http {

// A response head with its body, which may still be arriving.
struct ResponseWithBody {
    Response response;
    std::optional<Body> body;
};

// Sends one request and returns as soon as the response head has arrived; the body streams
// on. A status of 4xx or 5xx is a response, not a failure: only a request that cannot be
// sent or answered (bad URL, no connection, time-out, cancellation) throws.
class ClientTransport {
public:
    virtual ~ClientTransport() = default;

    virtual QCoro::Task<ResponseWithBody> send(Request request, std::optional<Body> body, QUrl baseURL,
                                               QString operationId) = 0;
};

} // namespace vx::http
