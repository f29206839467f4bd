#pragma once

#include "core/json/Json.h"
#include "signin/records/AccountRecords.h"
#include "signin/records/Credentials.h"
#include "signin/records/ExchangedCredentials.h"
#include "signin/records/Passkeys.h"
#include "signin/records/UserInfo.h"
#include "signin/requests/Request.h"
#include "signin/tokens/Jwks.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace vx {

// The client of the identity provider's token endpoints, as the web sign-in, the code-flow
// handler and the credentials manager hold it. Each operation only builds a Request; nothing
// is sent until the caller starts it. Grants go to the user-management authenticate
// endpoint; the other requests to paths of the sign-in domain.
class Authentication {
public:
    virtual ~Authentication() = default;

    virtual const std::shared_ptr<const Logger>& logger() const = 0;
    virtual void setLogger(std::shared_ptr<const Logger> logger) = 0;
    virtual const std::shared_ptr<const DPoP>& dpop() const = 0;
    virtual void setDPoP(std::shared_ptr<const DPoP> dpop) = 0;
    virtual const Telemetry& telemetry() const = 0;
    virtual void setTelemetry(Telemetry telemetry) = 0;

    virtual const QString& clientId() const = 0;
    // The sign-in domain, absolute and ending in "/".
    virtual const QUrl& url() const = 0;

    virtual Request<Credentials> loginWithEmail(const QString& email, const QString& code,
                                                const std::optional<QString>& audience = std::nullopt,
                                                const std::optional<QString>& scope = std::nullopt) const = 0;
    virtual Request<Credentials> loginWithPhoneNumber(const QString& phoneNumber, const QString& code,
                                                      const std::optional<QString>& audience = std::nullopt,
                                                      const std::optional<QString>& scope = std::nullopt) const = 0;
    virtual Request<Credentials> loginWithUsernameOrEmail(const QString& usernameOrEmail, const QString& password,
                                                          const QString& realmOrConnection,
                                                          const std::optional<QString>& audience = std::nullopt,
                                                          const std::optional<QString>& scope = std::nullopt) const = 0;
    virtual Request<Credentials> loginWithOneTimePassword(const QString& otp, const QString& mfaToken) const = 0;
    virtual Request<Credentials> loginWithOOBCode(const QString& oobCode, const QString& mfaToken,
                                                  const std::optional<QString>& bindingCode = std::nullopt) const = 0;
    virtual Request<Credentials> loginWithMfaRecoveryCode(const QString& recoveryCode, const QString& mfaToken) const = 0;
    virtual Request<Challenge> multifactorChallenge(const QString& mfaToken,
                                                    const std::optional<QStringList>& types = std::nullopt,
                                                    const std::optional<QString>& authenticatorId = std::nullopt) const = 0;
    virtual Request<Credentials> loginWithAppleAuthorizationCode(
        const QString& authorizationCode, const std::optional<PersonName>& fullName = std::nullopt,
        const std::optional<Json>& profile = std::nullopt, const std::optional<QString>& audience = std::nullopt,
        const std::optional<QString>& scope = std::nullopt) const = 0;
    virtual Request<Credentials>
    loginWithFacebookSessionAccessToken(const QString& sessionAccessToken, const Json& profile,
                                        const std::optional<QString>& audience = std::nullopt,
                                        const std::optional<QString>& scope = std::nullopt) const = 0;
    virtual Request<Credentials> loginDefaultDirectory(const QString& username, const QString& password,
                                                       const std::optional<QString>& audience = std::nullopt,
                                                       const std::optional<QString>& scope = std::nullopt) const = 0;
    virtual Request<DatabaseUser> signup(const QString& email, const std::optional<QString>& username,
                                         const QString& password, const QString& connection,
                                         const std::optional<Json>& userMetadata = std::nullopt,
                                         const std::optional<Json>& rootAttributes = std::nullopt) const = 0;
    virtual Request<Credentials> loginWithPasskey(const LoginPasskey& passkey, const PasskeyLoginChallenge& challenge,
                                                  const std::optional<QString>& connection = std::nullopt,
                                                  const std::optional<QString>& audience = std::nullopt,
                                                  const std::optional<QString>& scope = std::nullopt,
                                                  const std::optional<QString>& organization = std::nullopt) const = 0;
    virtual Request<PasskeyLoginChallenge>
    passkeyLoginChallenge(const std::optional<QString>& connection = std::nullopt,
                          const std::optional<QString>& organization = std::nullopt) const = 0;
    virtual Request<Credentials> loginWithPasskey(const SignupPasskey& passkey, const PasskeySignupChallenge& challenge,
                                                  const std::optional<QString>& connection = std::nullopt,
                                                  const std::optional<QString>& audience = std::nullopt,
                                                  const std::optional<QString>& scope = std::nullopt,
                                                  const std::optional<QString>& organization = std::nullopt) const = 0;
    virtual Request<PasskeySignupChallenge> passkeySignupChallenge(
        const std::optional<QString>& email = std::nullopt, const std::optional<QString>& phoneNumber = std::nullopt,
        const std::optional<QString>& username = std::nullopt, const std::optional<QString>& name = std::nullopt,
        const std::optional<QString>& connection = std::nullopt,
        const std::optional<QString>& organization = std::nullopt) const = 0;
    virtual Request<void> changePassword(const QString& email, const QString& connection) const = 0;
    virtual Request<void> startPasswordlessWithEmail(const QString& email, PasswordlessType type,
                                                     const QString& connection) const = 0;
    virtual Request<void> startPasswordlessWithPhoneNumber(const QString& phoneNumber, PasswordlessType type,
                                                           const QString& connection) const = 0;
    virtual Request<UserInfo> userInfo(const QString& accessToken, const QString& tokenType) const = 0;
    virtual Request<Credentials> codeExchange(const QString& code, const QString& codeVerifier,
                                              const QString& redirectURI) const = 0;
    virtual Request<SsoCredentials> sessionTransferExchange(const QString& refreshToken) const = 0;
    virtual Request<Credentials> renew(const QString& refreshToken, const std::optional<QString>& audience = std::nullopt,
                                       const std::optional<QString>& scope = std::nullopt) const = 0;
    virtual Request<void> revoke(const QString& refreshToken) const = 0;
    virtual Request<Jwks> jwks() const = 0;
    virtual Request<Credentials> customTokenExchange(const QString& subjectToken, const QString& subjectTokenType,
                                                     const std::optional<QString>& audience = std::nullopt,
                                                     const std::optional<QString>& scope = std::nullopt) const = 0;
};

} // namespace vx
