#pragma once

#include "platform/http/ClientTransport.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vx::http {

// The rest of the chain after a middleware: the inner middlewares, then the transport.
using NextStep = std::function<QCoro::Task<ResponseWithBody>(Request, std::optional<Body>, QUrl)>;

// One step of the client's ordered chain. The first middleware of a client's list is the
// outermost: what it does before calling `next` happens on the way out, what it does after,
// on the way back.
class ClientMiddleware {
public:
    virtual ~ClientMiddleware() = default;

    // The name that error texts give this middleware ("AuthenticationMiddleware").
    virtual QString typeName() const = 0;

    virtual QCoro::Task<ResponseWithBody> intercept(Request request, std::optional<Body> body, QUrl baseURL,
                                                    QString operationId, NextStep next) = 0;
};

} // namespace vx::http
