#include "api/UpdateCheckMiddleware.h"

#include "core/runtime/Executor.h"

namespace vx::API {

UpdateCheckMiddleware::UpdateCheckMiddleware(std::function<void()> startUpdateCheck)
    : startUpdateCheck_(std::move(startUpdateCheck))
{
}

QCoro::Task<http::ResponseWithBody> UpdateCheckMiddleware::intercept(http::Request request,
                                                                     std::optional<http::Body> body, QUrl baseURL,
                                                                     QString operationID, http::NextStep next)
{
    Q_UNUSED(operationID);
    http::ResponseWithBody received = co_await next(std::move(request), std::move(body), std::move(baseURL));
    if (received.response.status == 424 && startUpdateCheck_)
        Executor::main().post(startUpdateCheck_);
    co_return received;
}

} // namespace vx::API
