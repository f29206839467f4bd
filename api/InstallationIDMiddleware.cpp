#include "api/InstallationIDMiddleware.h"

#include "core/ids/ObjectId.h"

namespace vx::API {

QCoro::Task<http::ResponseWithBody> InstallationIDMiddleware::intercept(http::Request request,
                                                                        std::optional<http::Body> body, QUrl baseURL,
                                                                        QString operationID, http::NextStep next)
{
    Q_UNUSED(operationID);
    request.headerFields.set("X-Installation-Id", installationID().toUtf8());
    co_return co_await next(std::move(request), std::move(body), std::move(baseURL));
}

} // namespace vx::API
