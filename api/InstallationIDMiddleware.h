#pragma once

#include "api/runtime/ClientMiddleware.h"

namespace vx::API {

// Sets "X-Installation-Id" to this installation's identifier on every request, replacing any
// value it had.
class InstallationIDMiddleware final : public http::ClientMiddleware {
public:
    QString typeName() const override { return QStringLiteral("InstallationIDMiddleware"); }

    QCoro::Task<http::ResponseWithBody> intercept(http::Request request, std::optional<http::Body> body,
                                                  QUrl baseURL, QString operationID, http::NextStep next) override;
};

} // namespace vx::API
