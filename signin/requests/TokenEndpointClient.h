#pragma once

#include "core/runtime/Timer.h"
#include "platform/http/ClientTransport.h"
#include "signin/requests/Authentication.h"
#include "signin/requests/Endpoints.h"

namespace vx {

// The token-endpoint client: an immutable value that knows the client id, the sign-in
// domain and the transport of the sign-in, and turns each operation into a Request.
class TokenEndpointClient final : public Authentication {
public:
    // `url` is the sign-in domain as makeDomainURL gives it (absolute, ending in "/").
    TokenEndpointClient(QString clientId, QUrl url, std::shared_ptr<http::ClientTransport> transport,
                        Telemetry telemetry = {}, std::shared_ptr<const Logger> logger = {},
                        std::shared_ptr<const DPoP> dpop = {});

    const std::shared_ptr<const Logger>& logger() const override { return logger_; }
    void setLogger(std::shared_ptr<const Logger> logger) override { logger_ = std::move(logger); }
    const std::shared_ptr<const DPoP>& dpop() const override { return dpop_; }
    void setDPoP(std::shared_ptr<const DPoP> dpop) override { dpop_ = std::move(dpop); }
    const Telemetry& telemetry() const override { return telemetry_; }
    void setTelemetry(Telemetry telemetry) override { telemetry_ = std::move(telemetry); }
    const QString& clientId() const override { return clientId_; }
    const QUrl& url() const override { return url_; }
    const std::shared_ptr<http::ClientTransport>& transport() const { return transport_; }

    // The user-management base whose "/authenticate" receives every grant (the build's
    // value unless set; tests point it at a local server).
    const QUrl& userManagementBase() const { return userManagementBase_; }
    void setUserManagementBase(QUrl base) { userManagementBase_ = std::move(base); }
    QUrl authenticateEndpoint() const;

    // The clock that token answers are read against (lifetimes become expiry instants).
    const Scheduler& clock() const { return *clock_; }
    void setClock(const Scheduler& clock) { clock_ = &clock; }

    // Switches the client-information header on or off for later requests.
    void tracking(bool enabled) { telemetry_.enabled = enabled; }
    void usingLibrary(const QString& library, const QString& version) { telemetry_.wrapped(library, version); }

    Request<Credentials> loginWithEmail(const QString& email, const QString& code,
                                        const std::optional<QString>& audience = std::nullopt,
                                        const std::optional<QString>& scope = std::nullopt) const override;
    Request<Credentials> loginWithPhoneNumber(const QString& phoneNumber, const QString& code,
                                              const std::optional<QString>& audience = std::nullopt,
                                              const std::optional<QString>& scope = std::nullopt) const override;
    Request<Credentials> loginWithUsernameOrEmail(const QString& usernameOrEmail, const QString& password,
                                                  const QString& realmOrConnection,
                                                  const std::optional<QString>& audience = std::nullopt,
                                                  const std::optional<QString>& scope = std::nullopt) const override;
    Request<Credentials> loginWithOneTimePassword(const QString& otp, const QString& mfaToken) const override;
    Request<Credentials> loginWithOOBCode(const QString& oobCode, const QString& mfaToken,
                                          const std::optional<QString>& bindingCode = std::nullopt) const override;
    Request<Credentials> loginWithMfaRecoveryCode(const QString& recoveryCode, const QString& mfaToken) const override;
    Request<Challenge> multifactorChallenge(const QString& mfaToken, const std::optional<QStringList>& types = std::nullopt,
                                            const std::optional<QString>& authenticatorId = std::nullopt) const override;
    Request<Credentials> loginWithAppleAuthorizationCode(const QString& authorizationCode,
                                                         const std::optional<PersonName>& fullName = std::nullopt,
                                                         const std::optional<Json>& profile = std::nullopt,
                                                         const std::optional<QString>& audience = std::nullopt,
                                                         const std::optional<QString>& scope = std::nullopt) const override;
    Request<Credentials>
    loginWithFacebookSessionAccessToken(const QString& sessionAccessToken, const Json& profile,
                                        const std::optional<QString>& audience = std::nullopt,
                                        const std::optional<QString>& scope = std::nullopt) const override;
    Request<Credentials> loginDefaultDirectory(const QString& username, const QString& password,
                                               const std::optional<QString>& audience = std::nullopt,
                                               const std::optional<QString>& scope = std::nullopt) const override;
    Request<DatabaseUser> signup(const QString& email, const std::optional<QString>& username, const QString& password,
                                 const QString& connection, const std::optional<Json>& userMetadata = std::nullopt,
                                 const std::optional<Json>& rootAttributes = std::nullopt) const override;
    Request<Credentials> loginWithPasskey(const LoginPasskey& passkey, const PasskeyLoginChallenge& challenge,
                                          const std::optional<QString>& connection = std::nullopt,
                                          const std::optional<QString>& audience = std::nullopt,
                                          const std::optional<QString>& scope = std::nullopt,
                                          const std::optional<QString>& organization = std::nullopt) const override;
    Request<PasskeyLoginChallenge>
    passkeyLoginChallenge(const std::optional<QString>& connection = std::nullopt,
                          const std::optional<QString>& organization = std::nullopt) const override;
    Request<Credentials> loginWithPasskey(const SignupPasskey& passkey, const PasskeySignupChallenge& challenge,
                                          const std::optional<QString>& connection = std::nullopt,
                                          const std::optional<QString>& audience = std::nullopt,
                                          const std::optional<QString>& scope = std::nullopt,
                                          const std::optional<QString>& organization = std::nullopt) const override;
    Request<PasskeySignupChallenge> passkeySignupChallenge(
        const std::optional<QString>& email = std::nullopt, const std::optional<QString>& phoneNumber = std::nullopt,
        const std::optional<QString>& username = std::nullopt, const std::optional<QString>& name = std::nullopt,
        const std::optional<QString>& connection = std::nullopt,
        const std::optional<QString>& organization = std::nullopt) const override;
    Request<void> changePassword(const QString& email, const QString& connection) const override;
    Request<void> startPasswordlessWithEmail(const QString& email, PasswordlessType type,
                                             const QString& connection) const override;
    Request<void> startPasswordlessWithPhoneNumber(const QString& phoneNumber, PasswordlessType type,
                                                   const QString& connection) const override;
    Request<UserInfo> userInfo(const QString& accessToken, const QString& tokenType) const override;
    Request<Credentials> codeExchange(const QString& code, const QString& codeVerifier,
                                      const QString& redirectURI) const override;
    Request<SsoCredentials> sessionTransferExchange(const QString& refreshToken) const override;
    Request<Credentials> renew(const QString& refreshToken, const std::optional<QString>& audience = std::nullopt,
                               const std::optional<QString>& scope = std::nullopt) const override;
    Request<void> revoke(const QString& refreshToken) const override;
    Request<Jwks> jwks() const override;
    Request<Credentials> customTokenExchange(const QString& subjectToken, const QString& subjectTokenType,
                                             const std::optional<QString>& audience = std::nullopt,
                                             const std::optional<QString>& scope = std::nullopt) const override;

private:
    template <typename T>
    Request<T> authenticateRequest(typename Request<T>::Handler handler, Json parameters) const;
    template <typename T>
    Request<T> domainRequest(const QString& path, const QString& method, typename Request<T>::Handler handler,
                             Json parameters, bool withDPoP, Request<void>::Headers headers = {}) const;
    // The JSON-decoding reader of Credentials (lifetimes read against the clock).
    Request<Credentials>::Handler credentialsHandler() const;
    // A grant answered by credentials, with the optional "audience" and "scope" ("openid"
    // ensured) added to its parameters.
    Request<Credentials> credentialsGrant(Json parameters, const std::optional<QString>& audience,
                                          const std::optional<QString>& scope) const;
    // The code exchange's and the session-transfer exchange's common start: {"client_id"}.
    template <typename T>
    Request<T> tokenRequest(typename Request<T>::Handler handler) const;

    QString clientId_;
    QUrl url_;
    Telemetry telemetry_;
    std::shared_ptr<const Logger> logger_;
    std::shared_ptr<const DPoP> dpop_;
    std::shared_ptr<http::ClientTransport> transport_;
    QUrl userManagementBase_ = defaultUserManagementBase();
    const Scheduler* clock_ = &systemScheduler();
};

} // namespace vx
