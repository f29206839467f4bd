#pragma once

#include "dev-server/identity/IssuedTokens.h"
#include "dev-server/identity/SigningKey.h"
#include "dev-server/server/DevServerOptions.h"
#include "dev-server/server/Responses.h"

#include <QHash>
#include <QUrl>

#include <mutex>

namespace vx::devserver {

// The identity provider as the sign-in client uses it, at its own origin:
//   GET  /user_management/authorize          the page with the "Sign in" button
//   GET  /user_management/authorize/approve  the button: back to the redirect URI with a code
//   POST /user_management/authenticate       code (with the proof key's verifier) or refresh
//   GET  /user_management/sessions/logout    ends the session, back to "return_to"
//   GET  /oauth2/jwks                         the key set
//   GET  /userinfo                            the user's claims, for a bearer access token
class IdentityProvider {
public:
    IdentityProvider(const DevServerOptions& options, IssuedTokens& tokens, SigningKey key = SigningKey());

    // Where it listens: "http://127.0.0.1:<port>"; set once the server has its port.
    void setOrigin(const QUrl& origin) { origin_ = origin; }
    // The origin followed by "/user_management", and that followed by "/" and the client id.
    QUrl userManagementBase() const;
    QString issuer() const;

    Response handle(const Request& request);

    // A fresh access token of a new session, as a sign-in would give (tests of the API).
    QString mintAccessToken();

private:
    struct PendingCode {
        QString challenge;
        QString redirectURI;
        QString nonce;
    };

    Response authorizePage(const QMap<QString, QString>& query);
    Response approve(const QMap<QString, QString>& query);
    Response authenticate(const Request& request);
    Response logout(const QMap<QString, QString>& query);
    Response userInfo(const Request& request);
    Response issueTokens(const QString& sessionId, const QString& nonce);
    nlohmann::json claims(const QString& sessionId) const;

    const DevServerOptions& options_;
    IssuedTokens& tokens_;
    SigningKey key_;
    QUrl origin_;
    std::mutex mutex_;
    QHash<QString, PendingCode> codes_;
};

} // namespace vx::devserver
