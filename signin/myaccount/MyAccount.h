#pragma once

#include "core/json/JsonCoding.h"
#include "platform/http/ClientTransport.h"
#include "signin/diagnostics/Logger.h"
#include "signin/diagnostics/Telemetry.h"
#include "signin/myaccount/AuthenticationMethods.h"
#include "signin/myaccount/EnrollmentChallenges.h"
#include "signin/myaccount/MyAccountError.h"
#include "signin/myaccount/PasskeyMethods.h"
#include "signin/records/Passkeys.h"
#include "signin/requests/Request.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace vx {

// The response handlers of the my-account client.
// One record from the body; no body, or one that does not decode, fails (the latter as the
// cause builder's error with status 0). Enrollment challenges also get the "Location" header.
template <typename T>
T decodeMyAccountValue(ResponseResult<MyAccountError> result);
// The list inside an envelope record, read the same way.
template <typename Envelope, typename Item>
QList<Item> decodeMyAccountList(ResponseResult<MyAccountError> result, QList<Item> Envelope::*list);
// Any success, with or without body, and an answer of 200 to 300 without body.
void acceptMyAccountNoValue(ResponseResult<MyAccountError> result);

// The user's own authentication methods and factors, under "<domain>/me/v1", with the user's
// access token as bearer. Every operation only builds a request.
class MyAccountAuthenticationMethods {
public:
    MyAccountAuthenticationMethods(QUrl url, QString token, std::shared_ptr<http::ClientTransport> transport,
                                   Telemetry telemetry, std::shared_ptr<const Logger> logger);

    const QUrl& url() const { return url_; }
    const QString& token() const { return token_; }
    const std::shared_ptr<const Logger>& logger() const { return logger_; }
    void setLogger(std::shared_ptr<const Logger> logger) { logger_ = std::move(logger); }
    const Telemetry& telemetry() const { return telemetry_; }
    void setTelemetry(Telemetry telemetry) { telemetry_ = std::move(telemetry); }

    // POST "authentication-methods" with "type" "passkey" and the two values when given.
    Request<PasskeyEnrollmentChallenge, MyAccountError>
    passkeyEnrollmentChallenge(const std::optional<QString>& userIdentityId = std::nullopt,
                               const std::optional<QString>& connection = std::nullopt) const;
    // POST "authentication-methods/<the challenge's id, percent-decoded>/verify" with the
    // session and the registration ("authn_response"). An id that is not valid
    // percent-encoding, or decodes to a "." or ".." segment, and a passkey without
    // attestation object fail before sending.
    Request<PasskeyAuthenticationMethod, MyAccountError>
    finishPasskeyEnrollment(const NewPasskey& passkey, const PasskeyEnrollmentChallenge& challenge) const;
    // POST "authentication-methods" with "type" "recovery-code", "totp", "push-notification".
    Request<RecoveryCodeEnrollmentChallenge, MyAccountError> startRecoveryCodeEnrollment() const;
    Request<TotpEnrollmentChallenge, MyAccountError> startTotpEnrollment() const;
    Request<PushEnrollmentChallenge, MyAccountError> startPushEnrollment() const;
    // POST "authentication-methods" with "type" "email" and "email".
    Request<EmailEnrollmentChallenge, MyAccountError> startEmailEnrollment(const QString& email) const;
    // POST "authentication-methods" with "type" "phone", "phone_number" and, when given,
    // "preferred_authentication_method".
    Request<PhoneEnrollmentChallenge, MyAccountError>
    enrollPhone(const QString& phoneNumber,
                std::optional<PreferredAuthenticationMethod> preferredAuthenticationMethod = std::nullopt) const;

    // POST "authentication-methods/<id>/verify" with "auth_session".
    Request<AuthenticationMethod, MyAccountError> finishRecoveryCodeEnrollment(const QString& methodId,
                                                                               const QString& authSession) const;
    Request<AuthenticationMethod, MyAccountError> finishPushEnrollment(const QString& methodId,
                                                                       const QString& authSession) const;
    // The same with "otp_code".
    Request<AuthenticationMethod, MyAccountError> finishTOTPEnrollment(const QString& methodId, const QString& authSession,
                                                                       const QString& otpCode) const;
    Request<AuthenticationMethod, MyAccountError> finishEmailEnrollment(const QString& methodId, const QString& authSession,
                                                                        const QString& otpCode) const;
    Request<AuthenticationMethod, MyAccountError> finishPhoneEnrollment(const QString& methodId, const QString& authSession,
                                                                        const QString& otpCode) const;
    // GET "authentication-methods".
    Request<QList<AuthenticationMethod>, MyAccountError> listAuthenticationMethods() const;
    // DELETE "authentication-methods/<id>".
    Request<void, MyAccountError> removeAuthenticationMethod(const QString& methodId) const;
    // GET "authentication-methods/<id>".
    Request<AuthenticationMethod, MyAccountError> fetchAuthenticationMethod(const QString& methodId) const;
    // GET "factors".
    Request<QList<Factor>, MyAccountError> listFactors() const;

private:
    template <typename T>
    Request<T, MyAccountError> request(const QString& path, const QString& method, Json parameters,
                                       typename Request<T, MyAccountError>::Handler handler) const;
    Request<AuthenticationMethod, MyAccountError> verify(const QString& methodId, Json body) const;

    QUrl url_;
    QString token_;
    std::shared_ptr<http::ClientTransport> transport_;
    Telemetry telemetry_;
    std::shared_ptr<const Logger> logger_;
};

// The my-account client: its base URL and token; the authentication-methods client is a copy
// of its fields taken when asked for.
class MyAccount {
public:
    MyAccount(QUrl url, QString token, std::shared_ptr<http::ClientTransport> transport, Telemetry telemetry = {},
              std::shared_ptr<const Logger> logger = {});

    static QString apiVersion() { return QStringLiteral("v1"); }

    const QUrl& url() const { return url_; }
    const QString& token() const { return token_; }
    const std::shared_ptr<const Logger>& logger() const { return logger_; }
    void setLogger(std::shared_ptr<const Logger> logger) { logger_ = std::move(logger); }
    const Telemetry& telemetry() const { return telemetry_; }
    void setTelemetry(Telemetry telemetry) { telemetry_ = std::move(telemetry); }

    MyAccountAuthenticationMethods authenticationMethods() const;

private:
    QUrl url_;
    QString token_;
    std::shared_ptr<http::ClientTransport> transport_;
    Telemetry telemetry_;
    std::shared_ptr<const Logger> logger_;
};

// "<domain>/me/v1" for the token; a domain that forms no URL throws SignInConfigurationError.
std::shared_ptr<MyAccount> myAccount(const QString& token, const QString& domain,
                                     std::shared_ptr<http::ClientTransport> transport);
// The same with the domain of the configuration file in `bundle`; nothing when it yields none.
std::shared_ptr<MyAccount> myAccount(const QString& token, std::shared_ptr<http::ClientTransport> transport,
                                     const QDir& bundle);

template <typename T>
T decodeMyAccountValue(ResponseResult<MyAccountError> result)
{
    if (auto* error = std::get_if<MyAccountError>(&result))
        throw *error;
    const auto& value = std::get<ResponseValue>(result);
    if (!value.data)
        throw MyAccountError::fromResponse(value.value, std::nullopt);
    try {
        const Json body = json::parse(*value.data);
        if constexpr (requires(const json::Decoder& decoder, const std::optional<QString>& location) {
                          T::decode(decoder, location);
                      }) {
            std::optional<QString> location;
            if (const auto header = value.value.headerFields.value("Location"))
                location = QString::fromUtf8(*header);
            return T::decode(json::Decoder(body), location);
        } else {
            return json::decode<T>(body);
        }
    } catch (const MyAccountError&) {
        throw;
    } catch (...) {
        throw MyAccountError::fromCause(std::current_exception(), 0);
    }
}

template <typename Envelope, typename Item>
QList<Item> decodeMyAccountList(ResponseResult<MyAccountError> result, QList<Item> Envelope::*list)
{
    return decodeMyAccountValue<Envelope>(std::move(result)).*list;
}

} // namespace vx
