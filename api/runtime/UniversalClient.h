#pragma once

#include "api/runtime/ClientError.h"
#include "api/runtime/ClientMiddleware.h"
#include "platform/http/ClientTransport.h"

#include <QCoroTask>
#include <QUrl>

#include <any>
#include <exception>
#include <memory>
#include <vector>

namespace vx::http {

struct RequestWithBody {
    Request request;
    std::optional<Body> body;
};

// The client that typed operations call: it runs an operation's request serializer, passes
// the request through the middlewares (first in the list = outermost) to the transport, and
// runs the response deserializer. Every failure on the way reaches the caller as one
// ClientError. Immutable; shared by every caller.
class UniversalClient {
public:
    UniversalClient(QUrl serverURL, std::shared_ptr<ClientTransport> transport,
                    std::vector<std::shared_ptr<ClientMiddleware>> middlewares = {});

    const QUrl& serverURL() const { return serverURL_; }
    const std::shared_ptr<ClientTransport>& transport() const { return transport_; }
    const std::vector<std::shared_ptr<ClientMiddleware>>& middlewares() const { return middlewares_; }

    // serializer: () -> RequestWithBody, may throw (nothing is sent then).
    // deserializer: (Response, std::optional<Body>) -> QCoro::Task<Output>.
    template <typename Output, typename Serializer, typename Deserializer>
    QCoro::Task<Output> send(QString operationId, std::any input, Serializer serializer, Deserializer deserializer) const
    {
        ClientError::Context context;
        context.operationId = std::move(operationId);
        context.operationInput = std::move(input);
        std::optional<RequestWithBody> prepared;
        try {
            prepared.emplace(serializer());
        } catch (...) {
            throw ClientError::make(std::current_exception(), context);
        }
        context.request = prepared->request;
        context.requestBody = prepared->body;
        context.baseURL = serverURL_;

        ResponseWithBody received = co_await sendThroughChain(std::move(*prepared), context);

        context.response = received.response;
        context.responseBody = received.body;
        std::exception_ptr failure;
        try {
            co_return co_await deserializer(std::move(received.response), std::move(received.body));
        } catch (...) {
            failure = std::current_exception();
        }
        throw ClientError::make(failure, context);
    }

private:
    QCoro::Task<ResponseWithBody> sendThroughChain(RequestWithBody prepared, ClientError::Context context) const;

    QUrl serverURL_;
    std::shared_ptr<ClientTransport> transport_;
    std::vector<std::shared_ptr<ClientMiddleware>> middlewares_;
};

} // namespace vx::http
