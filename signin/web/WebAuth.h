#pragma once

#include "signin/diagnostics/Logger.h"
#include "signin/diagnostics/Telemetry.h"
#include "signin/dpop/DPoP.h"
#include "signin/errors/WebAuthError.h"
#include "signin/records/Credentials.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vx {

// The result of a browser session: nothing on success, else the error.
using WebAuthResult = std::optional<WebAuthError>;
using WebAuthResultCallback = std::function<void(WebAuthResult)>;

// Runs the browser part of a sign-in or sign-out and reports its end once to the callback it
// was made with (the completion of the attempt).
class WebAuthUserAgent {
public:
    virtual ~WebAuthUserAgent() = default;

    // Opens the page.
    virtual void start() = 0;
    // Ends the browser session and reports `result`.
    virtual void finish(const WebAuthResult& result) = 0;
    // Names the session in traces.
    virtual QString description() const = 0;
};

// Finishes the agent a transaction holds, if any, and lets go of it. The holder's pointer is
// emptied first: finishing may drop the last other reference to the agent.
inline void finishAndRelease(std::shared_ptr<WebAuthUserAgent>& agent, const WebAuthResult& result)
{
    if (const auto held = std::exchange(agent, nullptr))
        held->finish(result);
}

// Makes the user agent for a page URL and the completion of the attempt.
using WebAuthUserAgentProvider =
    std::function<std::shared_ptr<WebAuthUserAgent>(const QUrl& url, WebAuthResultCallback completion)>;

// What a web sign-in ends with.
using LoginResult = std::variant<Credentials, WebAuthError>;
using LoginCallback = std::function<void(LoginResult)>;

// The code-flow handler of a web sign-in: what it adds to the authorize URL, how it reads the
// callback URL, and how it turns the callback's values into credentials.
class OAuth2Grant {
public:
    virtual ~OAuth2Grant() = default;

    // Query items for the authorize URL.
    virtual const QMap<QString, QString>& defaults() const = 0;
    virtual QMap<QString, QString> values(const QUrl& callbackURL) const = 0;
    // Calls back exactly once, with the credentials or the error.
    virtual void credentials(const QMap<QString, QString>& values, LoginCallback callback) const = 0;
};

// The web sign-in builder as the application holds it. The builder operations change the
// builder itself and return it, so a setting stays for every later sign-in with it. The
// operations run on the GUI thread.
class WebAuth {
public:
    using Parameters = QMap<QString, QString>;

    virtual ~WebAuth() = default;

    virtual const std::shared_ptr<const Logger>& logger() const = 0;
    virtual void setLogger(std::shared_ptr<const Logger> logger) = 0;
    virtual const std::shared_ptr<const DPoP>& dpop() const = 0;
    virtual void setDPoP(std::shared_ptr<const DPoP> dpop) = 0;
    virtual const Telemetry& telemetry() const = 0;
    virtual void setTelemetry(Telemetry telemetry) = 0;

    virtual const QString& clientId() const = 0;
    // The sign-in domain, absolute and ending in "/".
    virtual const QUrl& url() const = 0;

    virtual WebAuth& connection(const QString& connection) = 0;
    virtual WebAuth& scope(const QString& scope) = 0;
    virtual WebAuth& connectionScope(const QString& connectionScope) = 0;
    virtual WebAuth& state(const QString& state) = 0;
    // Merged into the authorize parameters: a key given again replaces its value; nothing
    // is ever removed.
    virtual WebAuth& parameters(const Parameters& parameters) = 0;
    virtual WebAuth& headers(const Parameters& headers) = 0;
    virtual WebAuth& redirectURL(const QUrl& redirectURL) = 0;
    virtual WebAuth& authorizeURL(const QUrl& authorizeURL) = 0;
    virtual WebAuth& audience(const QString& audience) = 0;
    virtual WebAuth& nonce(const QString& nonce) = 0;
    virtual WebAuth& issuer(const QString& issuer) = 0;
    virtual WebAuth& leeway(int leeway) = 0;
    virtual WebAuth& maxAge(int maxAge) = 0;
    virtual WebAuth& useHTTPS() = 0;
    virtual WebAuth& useEphemeralSession() = 0;
    virtual WebAuth& invitationURL(const QUrl& invitationURL) = 0;
    virtual WebAuth& organization(const QString& organization) = 0;
    virtual WebAuth& provider(WebAuthUserAgentProvider provider) = 0;
    virtual WebAuth& onClose(std::function<void()> callback) = 0;

    // One sign-in; the callback gets the credentials or a WebAuthError, once.
    virtual void start(LoginCallback callback) = 0;
    // One sign-out of the identity provider's session; the callback gets nothing or a
    // WebAuthError, once.
    virtual void clearSession(const QString& sessionId, WebAuthResultCallback callback) = 0;

    // The same on the GUI thread, resuming the caller where it was; throw WebAuthError. The
    // builder must outlive them.
    QCoro::Task<Credentials> start();
    QCoro::Task<void> clearSession(const QString& sessionId);
};

} // namespace vx
