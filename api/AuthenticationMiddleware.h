#pragma once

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

    QCoro::Task<http::ResponseWithBody> intercept(http::Request request, std::optional<http::Body> body,
                                                  QUrl baseURL, QString operationID, http::NextStep next) override;

private:
    TokenSource getBearerToken_;
};

} // namespace vx
