#pragma once

#include "core/crypto/SecureRandom.h"
#include "core/runtime/Timer.h"
#include "core/runtime/SerialQueue.h"
#include "platform/http/ClientTransport.h"
#include "signin/web/Pkce.h"
#include "signin/web/Transactions.h"
#include "signin/web/WebAuth.h"

#include <optional>

namespace vx {

// The web sign-in builder: the authorization-code flow with a proof key against the identity
// provider's user-management API, and the sign-out of its session. One attempt at a time
// (the shared barrier); the attempt waits in the transaction store until the browser comes
// back. Made by the webAuth factory; lives and runs on the GUI thread.
class WebSignIn final : public WebAuth {
public:
    WebSignIn(QString clientId, QUrl url, std::shared_ptr<http::ClientTransport> transport, TransactionStore& storage,
              Telemetry telemetry, std::shared_ptr<Barrier> barrier, QString issuer);

    using WebAuth::clearSession;
    using WebAuth::start;

    const std::shared_ptr<const Logger>& logger() const override { return logger_; }
    void setLogger(std::shared_ptr<const Logger> logger) override { logger_ = std::move(logger); }
    const std::shared_ptr<const DPoP>& dpop() const override { return dpop_; }
    void setDPoP(std::shared_ptr<const DPoP> dpop) override { dpop_ = std::move(dpop); }
    const Telemetry& telemetry() const override { return telemetry_; }
    void setTelemetry(Telemetry telemetry) override { telemetry_ = std::move(telemetry); }
    const QString& clientId() const override { return clientId_; }
    const QUrl& url() const override { return url_; }

    WebAuth& connection(const QString& connection) override;
    WebAuth& scope(const QString& scope) override;
    WebAuth& connectionScope(const QString& connectionScope) override;
    WebAuth& state(const QString& state) override;
    WebAuth& parameters(const Parameters& parameters) override;
    WebAuth& headers(const Parameters& headers) override;
    WebAuth& redirectURL(const QUrl& redirectURL) override;
    WebAuth& authorizeURL(const QUrl& authorizeURL) override;
    WebAuth& audience(const QString& audience) override;
    WebAuth& nonce(const QString& nonce) override;
    WebAuth& issuer(const QString& issuer) override;
    WebAuth& leeway(int leeway) override;
    WebAuth& maxAge(int maxAge) override;
    WebAuth& useHTTPS() override;
    WebAuth& useEphemeralSession() override;
    WebAuth& invitationURL(const QUrl& invitationURL) override;
    WebAuth& organization(const QString& organization) override;
    WebAuth& provider(WebAuthUserAgentProvider provider) override;
    WebAuth& onClose(std::function<void()> callback) override;

    void start(LoginCallback callback) override;
    void clearSession(const QString& sessionId, WebAuthResultCallback callback) override;

    // The redirect URL: the one set, else one made from the bundle identifier and the
    // domain's host (made once and kept), else nothing.
    std::optional<QUrl> redirectURL();
    const Parameters& parameters() const { return parameters_; }
    const Parameters& headers() const { return headers_; }
    const QString& issuer() const { return issuer_; }
    int leeway() const { return leeway_; }
    bool ephemeralSession() const { return ephemeralSession_; }
    TransactionStore& storage() const { return storage_; }
    const std::shared_ptr<Barrier>& barrier() const { return barrier_; }

    // The user-management base of the authorize and logout pages and of the code exchange
    // (the build's value unless set; tests point it at a local server).
    const QUrl& userManagementBase() const { return userManagementBase_; }
    void setUserManagementBase(QUrl base) { userManagementBase_ = std::move(base); }
    // The clock that answers and tokens are checked against.
    void setClock(const Scheduler& clock) { clock_ = &clock; }
    // The source of verifiers and states (OpenSSL's unless set).
    void setRandomSource(RandomSource source) { randomSource_ = std::move(source); }

    // The grant of one sign-in: a new verifier and its challenge. Throws SecureRandomError
    // when the secure random source fails.
    std::shared_ptr<Pkce> makeGrant(const QUrl& redirectURL) const;
    // 32 random bytes as base64url (43 characters); throws SecureRandomError when the
    // random source fails: there is no weaker fallback.
    QString generateDefaultState() const;
    // The authorize page for this builder's settings; throws WebAuthError.
    QUrl buildAuthorizeURL(const QUrl& redirectURL, const QMap<QString, QString>& defaults,
                           const std::optional<QString>& state);
    // The logout page of the session; nothing without a redirect URL.
    std::optional<QUrl> buildLogoutURL(const QString& sessionId);

private:
    std::optional<QUrl> defaultRedirectURL() const;
    WebAuthUserAgentProvider userAgentProvider(const QUrl& redirectURL, bool ephemeral) const;

    QString clientId_;
    QUrl url_;
    std::shared_ptr<http::ClientTransport> transport_;
    TransactionStore& storage_;
    Telemetry telemetry_;
    std::shared_ptr<Barrier> barrier_;
    std::shared_ptr<const Logger> logger_;
    std::shared_ptr<const DPoP> dpop_;
    QString platform_ = QStringLiteral("macos");
    QString responseType_ = QStringLiteral("code");
    Parameters parameters_;
    Parameters headers_;
    bool https_ = false;
    bool ephemeralSession_ = false;
    QString issuer_;
    int leeway_ = 60000;
    std::optional<QString> nonce_;
    std::optional<int> maxAge_;
    std::optional<QString> organization_;
    std::optional<QUrl> invitationURL_;
    std::optional<QUrl> overrideAuthorizeURL_;
    WebAuthUserAgentProvider provider_;
    std::function<void()> onCloseCallback_;
    std::optional<QUrl> redirectURL_;
    bool redirectURLComputed_ = false;

    QUrl userManagementBase_;
    const Scheduler* clock_ = &systemScheduler();
    RandomSource randomSource_;
};

} // namespace vx
