#pragma once

#include "signin/AuthTransaction.h"
#include "signin/Logger.h"
#include "signin/OAuth2Grant.h"
#include "signin/WebAuthUserAgent.h"

#include <memory>
#include <optional>

namespace vx {

// One web sign-in waiting for the browser's redirect: it checks the state of the callback,
// turns an error answer into a failure, and otherwise hands the callback's values to the
// grant, whose credentials go to the sign-in's callback.
class LoginTransaction final : public AuthTransaction {
public:
    LoginTransaction(QUrl redirectURL, std::optional<QString> state, std::shared_ptr<WebAuthUserAgent> userAgent,
                     std::shared_ptr<const OAuth2Grant> handler, std::shared_ptr<const Logger> logger,
                     LoginCallback callback);

    bool resume(const QUrl& url) override;
    void cancel() override;

    const std::shared_ptr<WebAuthUserAgent>& userAgent() const { return userAgent_; }
    const std::optional<QString>& state() const { return state_; }

private:
    bool handleCallbackURL(const QUrl& url);

    std::shared_ptr<WebAuthUserAgent> userAgent_;
    QUrl redirectURL_;
    std::optional<QString> state_;
    std::shared_ptr<const OAuth2Grant> handler_;
    std::shared_ptr<const Logger> logger_;
    LoginCallback callback_;
};

} // namespace vx
