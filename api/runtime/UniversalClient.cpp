#include "api/runtime/UniversalClient.h"

#include "api/runtime/RuntimeError.h"

namespace vx::http {
namespace {

struct Chain {
    std::shared_ptr<ClientTransport> transport;
    std::vector<std::shared_ptr<ClientMiddleware>> middlewares;
    ClientError::Context context;
};

QCoro::Task<ResponseWithBody> runStep(std::shared_ptr<const Chain> chain, std::size_t index, Request request,
                                      std::optional<Body> body, QUrl baseURL);

NextStep stepAt(const std::shared_ptr<const Chain>& chain, std::size_t index)
{
    return [chain, index](Request request, std::optional<Body> body, QUrl baseURL) {
        return runStep(chain, index, std::move(request), std::move(body), std::move(baseURL));
    };
}

QCoro::Task<ResponseWithBody> runStep(std::shared_ptr<const Chain> chain, std::size_t index, Request request,
                                      std::optional<Body> body, QUrl baseURL)
{
    const bool atTransport = index >= chain->middlewares.size();
    std::exception_ptr failure;
    try {
        if (atTransport) {
            QString operationId = chain->context.operationId;
            co_return co_await chain->transport->send(std::move(request), std::move(body), std::move(baseURL),
                                                      std::move(operationId));
        }
        // Arguments are named: g++ 12 destroys some temporaries of a co_await expression twice.
        NextStep next = stepAt(chain, index + 1);
        QString operationId = chain->context.operationId;
        co_return co_await chain->middlewares[index]->intercept(std::move(request), std::move(body), std::move(baseURL),
                                                                std::move(operationId), std::move(next));
    } catch (const ClientError&) {
        // Already wrapped further in: passes every outer step unchanged.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    const RuntimeError wrapped = atTransport
                                     ? RuntimeError::transportFailed(failure)
                                     : RuntimeError::middlewareFailed(chain->middlewares[index]->typeName(), failure);
    throw ClientError::make(std::make_exception_ptr(wrapped), chain->context);
}

} // namespace

UniversalClient::UniversalClient(QUrl serverURL, std::shared_ptr<ClientTransport> transport,
                                 std::vector<std::shared_ptr<ClientMiddleware>> middlewares)
    : serverURL_(std::move(serverURL))
    , transport_(std::move(transport))
    , middlewares_(std::move(middlewares))
{
}

QCoro::Task<ResponseWithBody> UniversalClient::sendThroughChain(RequestWithBody prepared, ClientError::Context context) const
{
    auto chain = std::make_shared<Chain>(Chain{transport_, middlewares_, std::move(context)});
    co_return co_await runStep(chain, 0, std::move(prepared.request), std::move(prepared.body), serverURL_);
}

} // namespace vx::http
