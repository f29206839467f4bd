#pragma once

#include "api/runtime/ClientMiddleware.h"

#include <functional>

namespace vx::API {

// A response with status 424 (the server wants a newer client) starts a user-initiated update
// check on the main thread, which the request does not wait for. The response itself passes
// unchanged, whatever its status.
class UpdateCheckMiddleware final : public http::ClientMiddleware {
public:
    // `startUpdateCheck` is called on the main thread, once per 424 answer.
    explicit UpdateCheckMiddleware(std::function<void()> startUpdateCheck);

    QString typeName() const override { return QStringLiteral("UpdateCheckMiddleware"); }

    QCoro::Task<http::ResponseWithBody> intercept(http::Request request, std::optional<http::Body> body,
                                                  QUrl baseURL, QString operationID, http::NextStep next) override;

private:
    std::function<void()> startUpdateCheck_;
};

} // namespace vx::API
