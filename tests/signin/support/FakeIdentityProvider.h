#pragma once

#include "core/json/Json.h"
#include "platform/http/ClientTransport.h"
#include "tests/signin/support/TestSigningKey.h"
#include "tests/support/ScriptedHttpServer.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vx {
class Scheduler;
class TokenEndpointClient;
class WebSignIn;
class WebAuthenticator;
} // namespace vx

namespace vx::test {

// An identity provider on the loopback server: the user-management authorize page (which
// sends the browser back to the redirect URI with a code bound to the proof key's
// challenge), the authenticate endpoint (code exchange and refresh, issuing tokens signed
// with the test key), the session logout page and the key set of the sign-in domain. Its
// answers can be replaced per endpoint.
class FakeIdentityProvider {
public:
    explicit FakeIdentityProvider(const Scheduler& clock, QString clientId = QStringLiteral("client_test"));

    ScriptedHttpServer& server() { return server_; }
    const QString& clientId() const { return clientId_; }
    QUrl domain() const;             // "http://127.0.0.1:<port>/"
    QUrl userManagementBase() const; // the domain + "user_management"
    QString issuer() const;          // the base, "/" and the client id

    // The transport of the sign-in clients that talk to this provider.
    const std::shared_ptr<http::ClientTransport>& transport() const { return transport_; }
    // A client of this provider, reading answers against `clock`.
    std::shared_ptr<TokenEndpointClient> client() const;
    // A web sign-in builder of this provider on `clock` (the one the provider reads), returning
    // to `redirect` through browser sessions of `browser`.
    std::shared_ptr<WebSignIn> webSignIn(Scheduler& clock, const QUrl& redirect, WebAuthenticator& browser) const;

    // The claims of a token this provider issues, expiring `lifetime` seconds after now.
    Json claims(int lifetimeSeconds = 3600) const;
    QString accessToken(int lifetimeSeconds = 3600) const;

    // Replaces the authenticate answer (called with the parsed body on the server's thread).
    void answerAuthenticate(std::function<ScriptedResponse(const Json& body)> answer);
    // Replaces the key set answer.
    void answerKeySet(std::function<ScriptedResponse()> answer);
    // Delays every authenticate answer, so that concurrent callers overlap.
    void delayAuthenticate(int milliseconds);

    // Replaces the authorize answer (called with the decoded query on the server's thread).
    void answerAuthorize(std::function<ScriptedResponse(const QMap<QString, QString>& query)> answer);
    // The default authorize answer: 302 to the redirect URI with a new code ("authcode-N")
    // and the state; the code is exchanged only with the verifier of the challenge and the
    // same redirect URI, once.
    ScriptedResponse authorize(const QMap<QString, QString>& query);

    // Queries of the authorize and logout requests so far, decoded, in order.
    std::vector<QMap<QString, QString>> authorizeQueries() const;
    std::vector<QMap<QString, QString>> logoutQueries() const;
    // Raw query texts of the same requests, as sent.
    std::vector<QByteArray> rawAuthorizeQueries() const;

    // Bodies of the authenticate requests so far, in order.
    std::vector<Json> authenticateBodies() const;
    int keySetRequests() const;
    // Refresh tokens issued so far ("refresh-1", "refresh-2", ...).
    int issuedRefreshTokens() const;

    // The default answer: new tokens with "expires_in" 3600 and a rotated refresh token.
    ScriptedResponse issueTokens(int lifetimeSeconds = 3600);

private:
    struct IssuedCode {
        QString challenge;
        QString redirectURI;
    };

    ScriptedResponse handle(const RecordedRequest& request);
    ScriptedResponse exchangeCode(const Json& body);

    const Scheduler& clock_;
    QString clientId_;
    ScriptedHttpServer server_;
    std::shared_ptr<http::ClientTransport> transport_;
    mutable std::mutex mutex_;
    std::function<ScriptedResponse(const Json&)> authenticate_;
    std::function<ScriptedResponse()> keySet_;
    std::function<ScriptedResponse(const QMap<QString, QString>&)> authorize_;
    QMap<QString, IssuedCode> codes_;
    std::vector<QMap<QString, QString>> authorizeQueries_;
    std::vector<QByteArray> rawAuthorizeQueries_;
    std::vector<QMap<QString, QString>> logoutQueries_;
    int codesIssued_ = 0;
    std::vector<Json> bodies_;
    int keySetRequests_ = 0;
    int refreshTokens_ = 0;
    int delayMs_ = 0;
};

} // namespace vx::test
