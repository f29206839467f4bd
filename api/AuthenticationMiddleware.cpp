#include "api/AuthenticationMiddleware.h"

namespace vx {

QCoro::Task<http::ResponseWithBody> AuthenticationMiddleware::intercept(http::Request request,
                                                                        std::optional<http::Body> body, QUrl baseURL,
                                                                        QString operationID, http::NextStep next)
{
    Q_UNUSED(operationID);
    const QString token = co_await getBearerToken_();
    request.headerFields.set("Authorization", "Bearer " + token.toUtf8());
    co_return co_await next(std::move(request), std::move(body), std::move(baseURL));
}

} // namespace vx
