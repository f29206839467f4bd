#include "api/middleware/Middlewares.h"

#include "core/ids/ObjectId.h"
#include "core/runtime/Executor.h"


namespace vx {

QCoro::Task<http::ResponseWithBody> AuthenticationMiddleware::intercept(http::Request request,
                                                                        std::optional<http::Body> body, QUrl baseURL,
                                                                        QString operationId, http::NextStep next)
{
    Q_UNUSED(operationId);
    const QString token = co_await getBearerToken_();
    request.headerFields.set("Authorization", "Bearer " + token.toUtf8());
    co_return co_await next(std::move(request), std::move(body), std::move(baseURL));
}

} // namespace vx

namespace vx::API {

UpdateCheckMiddleware::UpdateCheckMiddleware(std::function<void()> startUpdateCheck)
    : startUpdateCheck_(std::move(startUpdateCheck))
{
}

QCoro::Task<http::ResponseWithBody> UpdateCheckMiddleware::intercept(http::Request request, std::optional<http::Body> body,
                                                                     QUrl baseURL, QString operationId, http::NextStep next)
{
    Q_UNUSED(operationId);
    http::ResponseWithBody received = co_await next(std::move(request), std::move(body), std::move(baseURL));
    if (received.response.status == 424 && startUpdateCheck_)
        Executor::main().post(startUpdateCheck_);
    co_return received;
}

} // namespace vx::API

namespace vx::API {

QCoro::Task<http::ResponseWithBody> InstallationIdMiddleware::intercept(http::Request request,
                                                                        std::optional<http::Body> body, QUrl baseURL,
                                                                        QString operationId, http::NextStep next)
{
    Q_UNUSED(operationId);
    request.headerFields.set("X-Installation-Id", installationId().toUtf8());
    co_return co_await next(std::move(request), std::move(body), std::move(baseURL));
}

} // namespace vx::API
