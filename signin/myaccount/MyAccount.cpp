#include "signin/myaccount/MyAccount.h"

#include "signin/errors/ClientErrors.h"
#include "core/crypto/Base64Url.h"
#include "signin/errors/AuthenticationError.h"
#include "signin/requests/Endpoints.h"
#include "signin/state/BundleConfiguration.h"

#include <cctype>

namespace vx {

void acceptMyAccountNoValue(ResponseResult<MyAccountError> result)
{
    auto* error = std::get_if<MyAccountError>(&result);
    if (!error)
        return;
    // A success without body, and only that: a server error or a failed exchange also reads
    // "empty" but must not pass for a removal.
    const bool emptySuccess = error->code() == QLatin1String("pq.sdk.internal_error.empty") && error->statusCode() >= 200
                              && error->statusCode() <= 300;
    if (!emptySuccess)
        throw *error;
}

MyAccountAuthenticationMethods::MyAccountAuthenticationMethods(QUrl url, QString token,
                                                               std::shared_ptr<http::ClientTransport> transport,
                                                               Telemetry telemetry, std::shared_ptr<const Logger> logger)
    : url_(std::move(url))
    , token_(std::move(token))
    , transport_(std::move(transport))
    , telemetry_(std::move(telemetry))
    , logger_(std::move(logger))
{
}

template <typename T>
Request<T, MyAccountError>
MyAccountAuthenticationMethods::request(const QString& path, const QString& method, Json parameters,
                                        typename Request<T, MyAccountError>::Handler handler) const
{
    QUrl target = url_;
    std::exception_ptr refusal;
    try {
        target = appendingPathSegments(url_, path);
    } catch (...) {
        refusal = std::current_exception();
    }
    Request<T, MyAccountError> built(transport_, target, method, std::move(handler), std::move(parameters),
                                     {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token_}}, logger_,
                                     telemetry_);
    return refusal ? built.refused(refusal) : built;
}

Request<AuthenticationMethod, MyAccountError> MyAccountAuthenticationMethods::verify(const QString& methodId,
                                                                                     Json body) const
{
    return request<AuthenticationMethod>(QStringLiteral("authentication-methods/") + methodId + QStringLiteral("/verify"),
                                         QStringLiteral("POST"), std::move(body),
                                         decodeMyAccountValue<AuthenticationMethod>);
}

Request<PasskeyEnrollmentChallenge, MyAccountError>
MyAccountAuthenticationMethods::passkeyEnrollmentChallenge(const std::optional<QString>& userIdentityId,
                                                           const std::optional<QString>& connection) const
{
    Json body{{"type", "passkey"}};
    if (userIdentityId)
        body["identity_user_id"] = userIdentityId->toStdString();
    if (connection)
        body["connection"] = connection->toStdString();
    return request<PasskeyEnrollmentChallenge>(QStringLiteral("authentication-methods"), QStringLiteral("POST"),
                                               std::move(body), decodeMyAccountValue<PasskeyEnrollmentChallenge>);
}

namespace {

// Percent-decoding that refuses what it cannot read: a "%" without two hex digits, or bytes
// that are not UTF-8.
std::optional<QString> strictPercentDecoded(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%')
            continue;
        if (i + 2 >= bytes.size() || !std::isxdigit(static_cast<unsigned char>(bytes[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(bytes[i + 2])))
            return std::nullopt;
        i += 2;
    }
    return decodeUtf8(QByteArray::fromPercentEncoding(bytes));
}

} // namespace

Request<PasskeyAuthenticationMethod, MyAccountError>
MyAccountAuthenticationMethods::finishPasskeyEnrollment(const NewPasskey& passkey,
                                                        const PasskeyEnrollmentChallenge& challenge) const
{
    const auto methodId = strictPercentDecoded(challenge.authenticationMethodId);
    Json response{{"clientDataJSON", encodeBase64URLSafe(passkey.rawClientDataJSON).toStdString()}};
    if (passkey.rawAttestationObject)
        response["attestationObject"] = encodeBase64URLSafe(*passkey.rawAttestationObject).toStdString();
    const std::string credentialId = encodeBase64URLSafe(passkey.credentialId).toStdString();
    Json authnResponse{{"id", credentialId}, {"rawId", credentialId}, {"type", "public-key"}, {"response", response}};
    if (const auto attachment = attachmentText(passkey.attachment))
        authnResponse["authenticatorAttachment"] = attachment->toStdString();
    const Json body{{"auth_session", challenge.authenticationSession.toStdString()}, {"authn_response", authnResponse}};

    auto built = request<PasskeyAuthenticationMethod>(
        QStringLiteral("authentication-methods/") + methodId.value_or(QString()) + QStringLiteral("/verify"),
        QStringLiteral("POST"), body, decodeMyAccountValue<PasskeyAuthenticationMethod>);
    if (built.refusal())
        return built;
    if (!methodId)
        return built.refused(std::make_exception_ptr(UnsafePathError(challenge.authenticationMethodId)));
    if (!passkey.rawAttestationObject)
        return built.refused(std::make_exception_ptr(Error(QStringLiteral("The new passkey has no attestation object."))));
    return built;
}

Request<RecoveryCodeEnrollmentChallenge, MyAccountError> MyAccountAuthenticationMethods::startRecoveryCodeEnrollment() const
{
    return request<RecoveryCodeEnrollmentChallenge>(QStringLiteral("authentication-methods"), QStringLiteral("POST"),
                                                    Json{{"type", "recovery-code"}},
                                                    decodeMyAccountValue<RecoveryCodeEnrollmentChallenge>);
}

Request<TotpEnrollmentChallenge, MyAccountError> MyAccountAuthenticationMethods::startTotpEnrollment() const
{
    return request<TotpEnrollmentChallenge>(QStringLiteral("authentication-methods"), QStringLiteral("POST"),
                                            Json{{"type", "totp"}}, decodeMyAccountValue<TotpEnrollmentChallenge>);
}

Request<PushEnrollmentChallenge, MyAccountError> MyAccountAuthenticationMethods::startPushEnrollment() const
{
    return request<PushEnrollmentChallenge>(QStringLiteral("authentication-methods"), QStringLiteral("POST"),
                                            Json{{"type", "push-notification"}},
                                            decodeMyAccountValue<PushEnrollmentChallenge>);
}

Request<EmailEnrollmentChallenge, MyAccountError>
MyAccountAuthenticationMethods::startEmailEnrollment(const QString& email) const
{
    return request<EmailEnrollmentChallenge>(QStringLiteral("authentication-methods"), QStringLiteral("POST"),
                                             Json{{"type", "email"}, {"email", email.toStdString()}},
                                             decodeMyAccountValue<EmailEnrollmentChallenge>);
}

Request<PhoneEnrollmentChallenge, MyAccountError>
MyAccountAuthenticationMethods::enrollPhone(const QString& phoneNumber,
                                            std::optional<PreferredAuthenticationMethod> preferredAuthenticationMethod) const
{
    Json body{{"type", "phone"}, {"phone_number", phoneNumber.toStdString()}};
    if (preferredAuthenticationMethod)
        body["preferred_authentication_method"] = rawText(*preferredAuthenticationMethod).toStdString();
    return request<PhoneEnrollmentChallenge>(QStringLiteral("authentication-methods"), QStringLiteral("POST"),
                                             std::move(body), decodeMyAccountValue<PhoneEnrollmentChallenge>);
}

Request<AuthenticationMethod, MyAccountError>
MyAccountAuthenticationMethods::finishRecoveryCodeEnrollment(const QString& methodId, const QString& authSession) const
{
    return verify(methodId, Json{{"auth_session", authSession.toStdString()}});
}

Request<AuthenticationMethod, MyAccountError>
MyAccountAuthenticationMethods::finishPushEnrollment(const QString& methodId, const QString& authSession) const
{
    return verify(methodId, Json{{"auth_session", authSession.toStdString()}});
}

Request<AuthenticationMethod, MyAccountError>
MyAccountAuthenticationMethods::finishTOTPEnrollment(const QString& methodId, const QString& authSession,
                                                     const QString& otpCode) const
{
    return verify(methodId, Json{{"auth_session", authSession.toStdString()}, {"otp_code", otpCode.toStdString()}});
}

Request<AuthenticationMethod, MyAccountError>
MyAccountAuthenticationMethods::finishEmailEnrollment(const QString& methodId, const QString& authSession,
                                                      const QString& otpCode) const
{
    return verify(methodId, Json{{"auth_session", authSession.toStdString()}, {"otp_code", otpCode.toStdString()}});
}

Request<AuthenticationMethod, MyAccountError>
MyAccountAuthenticationMethods::finishPhoneEnrollment(const QString& methodId, const QString& authSession,
                                                      const QString& otpCode) const
{
    return verify(methodId, Json{{"auth_session", authSession.toStdString()}, {"otp_code", otpCode.toStdString()}});
}

Request<QList<AuthenticationMethod>, MyAccountError> MyAccountAuthenticationMethods::listAuthenticationMethods() const
{
    return request<QList<AuthenticationMethod>>(QStringLiteral("authentication-methods"), QStringLiteral("GET"),
                                                Json::object(), [](ResponseResult<MyAccountError> result) {
                                                    return decodeMyAccountList(
                                                        std::move(result), &AuthenticationMethods::authenticationMethods);
                                                });
}

Request<void, MyAccountError> MyAccountAuthenticationMethods::removeAuthenticationMethod(const QString& methodId) const
{
    return request<void>(QStringLiteral("authentication-methods/") + methodId, QStringLiteral("DELETE"), Json::object(),
                         acceptMyAccountNoValue);
}

Request<AuthenticationMethod, MyAccountError>
MyAccountAuthenticationMethods::fetchAuthenticationMethod(const QString& methodId) const
{
    return request<AuthenticationMethod>(QStringLiteral("authentication-methods/") + methodId, QStringLiteral("GET"),
                                         Json::object(), decodeMyAccountValue<AuthenticationMethod>);
}

Request<QList<Factor>, MyAccountError> MyAccountAuthenticationMethods::listFactors() const
{
    return request<QList<Factor>>(
        QStringLiteral("factors"), QStringLiteral("GET"), Json::object(),
        [](ResponseResult<MyAccountError> result) { return decodeMyAccountList(std::move(result), &Factors::factors); });
}

MyAccount::MyAccount(QUrl url, QString token, std::shared_ptr<http::ClientTransport> transport, Telemetry telemetry,
                     std::shared_ptr<const Logger> logger)
    : url_(std::move(url))
    , token_(std::move(token))
    , transport_(std::move(transport))
    , telemetry_(std::move(telemetry))
    , logger_(std::move(logger))
{
}

MyAccountAuthenticationMethods MyAccount::authenticationMethods() const
{
    return MyAccountAuthenticationMethods(url_, token_, transport_, telemetry_, logger_);
}

std::shared_ptr<MyAccount> myAccount(const QString& token, const QString& domain,
                                     std::shared_ptr<http::ClientTransport> transport)
{
    const auto base = makeDomainURL(domain);
    if (!base)
        throw SignInConfigurationError(QStringLiteral("The sign-in domain \"%1\" does not form a URL.").arg(domain));
    return std::make_shared<MyAccount>(appendingPathSegments(*base, QStringLiteral("me/v1")), token, std::move(transport),
                                       Telemetry());
}

std::shared_ptr<MyAccount> myAccount(const QString& token, std::shared_ptr<http::ClientTransport> transport,
                                     const QDir& bundle)
{
    const auto configuration = readBundleConfiguration(bundle);
    if (!configuration)
        return nullptr;
    return myAccount(token, configuration->second, std::move(transport));
}

} // namespace vx
