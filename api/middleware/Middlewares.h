#pragma once

// The middlewares of the shared client, outermost first: the bearer token, the update check on
// a 424 answer, and the installation identifier.

#include "api/runtime/ClientMiddleware.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace vx {

// Sets "Authorization: Bearer <token>" on every request, replacing any value it had. The
// token is asked for anew for each request; when that fails, nothing is sent.
class AuthenticationMiddleware final : public http::ClientMiddleware {
public:
    using TokenSource = std::function<QCoro::Task<QString>()>;

    explicit AuthenticationMiddleware(TokenSource getBearerToken) : getBearerToken_(std::move(getBearerToken)) {}

    QString typeName() const override { return QStringLiteral("AuthenticationMiddleware"); }

    QCoro::Task<http::ResponseWithBody> intercept(http::Request request, std::optional<http::Body> body, QUrl baseURL,
                                                  QString operationId, http::NextStep next) override;

private:
    TokenSource getBearerToken_;
};

} // namespace vx

namespace vx::API {

// A response with status 424 (the server wants a newer client) starts a user-initiated update
// check on the main thread, which the request does not wait for. The response itself passes
// unchanged, whatever its status.
class UpdateCheckMiddleware final : public http::ClientMiddleware {
public:
    // `startUpdateCheck` is called on the main thread, once per 424 answer.
    explicit UpdateCheckMiddleware(std::function<void()> startUpdateCheck);

    QString typeName() const override { return QStringLiteral("UpdateCheckMiddleware"); }

    QCoro::Task<http::ResponseWithBody> intercept(http::Request request, std::optional<http::Body> body, QUrl baseURL,
                                                  QString operationId, http::NextStep next) override;

private:
    std::function<void()> startUpdateCheck_;
};

} // namespace vx::API

namespace vx::API {

// Sets "X-Installation-Id" to this installation's identifier on every request, replacing any
// value it had.
class InstallationIdMiddleware final : public http::ClientMiddleware {
public:
    QString typeName() const override { return QStringLiteral("InstallationIDMiddleware"); }

    QCoro::Task<http::ResponseWithBody> intercept(http::Request request, std::optional<http::Body> body, QUrl baseURL,
                                                  QString operationId, http::NextStep next) override;
};

} // namespace vx::API
