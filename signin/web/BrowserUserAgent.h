#pragma once

#include "core/runtime/Timer.h"
#include "platform/webauth/WebAuthSession.h"
#include "signin/web/WebAuth.h"

#include <QMap>

#include <chrono>
#include <memory>

namespace vx {

// The user agent of the system's web-authentication session: the page opens in the user's
// browser, and the redirect goes to the shared transaction store, whose transaction then
// finishes this agent. The desktop's browser has no sheet that the user could close, so a
// session that the browser never ends fails after a time-out; the UI can cancel it through
// the transaction store. Lives on the GUI thread.
class BrowserUserAgent final : public WebAuthUserAgent, public std::enable_shared_from_this<BrowserUserAgent> {
public:
    static constexpr std::chrono::minutes defaultTimeout{15};

    // The browser cannot be asked for a private session or for extra header fields, so
    // `ephemeralSession` and `headers` change nothing here.
    BrowserUserAgent(const QUrl& url, const QUrl& redirectURL, bool ephemeralSession, const QMap<QString, QString>& headers,
                     WebAuthResultCallback callback, WebAuthenticator& authenticator = WebAuthenticator::shared(),
                     Scheduler& scheduler = systemScheduler(), Milliseconds timeout = defaultTimeout);
    ~BrowserUserAgent() override;

    // The default provider of the web sign-in: agents on `authenticator` and `scheduler`.
    static WebAuthUserAgentProvider provider(const QUrl& redirectURL, bool ephemeralSession,
                                             const QMap<QString, QString>& headers,
                                             WebAuthenticator& authenticator = WebAuthenticator::shared(),
                                             Scheduler& scheduler = systemScheduler(),
                                             Milliseconds timeout = defaultTimeout);

    void start() override;
    void finish(const WebAuthResult& result) override;
    QString description() const override { return QStringLiteral("ASWebAuthenticationSession"); }

    // How the browser session ended: with the redirect URL, with an error, or with neither.
    void sessionCompleted(std::optional<QUrl> callbackURL, std::exception_ptr error);

private:
    WebAuthResultCallback callback_;
    std::unique_ptr<WebAuthSession> session_;
    Scheduler& scheduler_;
    Milliseconds timeout_;
    ScopedTimer timer_;
    bool finished_ = false;
};

} // namespace vx
