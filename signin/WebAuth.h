#pragma once

#include "signin/Credentials.h"
#include "signin/Logger.h"
#include "signin/OAuth2Grant.h"
#include "signin/Telemetry.h"
#include "signin/WebAuthUserAgent.h"
#include "signin/dpop/DPoP.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace vx {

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
