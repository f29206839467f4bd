#include "signin/requests/TokenEndpointClient.h"

#include "core/crypto/Base64Url.h"
#include "core/json/JsonCoding.h"
#include "core/runtime/Scheduler.h"
#include "signin/requests/OAuthParameters.h"
#include "signin/requests/ResponseHandlers.h"

namespace vx {
namespace {

std::string text(const QString& value)
{
    return value.toStdString();
}

// "scope" with "openid" ensured, left out when no scope is given.
void putScope(Json& parameters, const std::optional<QString>& scope)
{
    json::encodeMember(parameters, "scope", ensureOpenIDScope(scope));
}

Json passkeyResponse(const QByteArray& credentialId, PasskeyAttachment attachment, Json response)
{
    const std::string id = encodeBase64URLSafe(credentialId).toStdString();
    Json json = Json::object();
    json["id"] = id;
    json["rawId"] = id;
    json["type"] = "public-key";
    json["response"] = std::move(response);
    json::encodeMember(json, "authenticatorAttachment", attachmentText(attachment));
    return json;
}

// The passkey grant; a sign-in and a sign-up passkey differ only in the authenticator's response.
template <typename Passkey, typename Challenge>
Json passkeyGrant(const QString& clientId, const Passkey& passkey, const Challenge& challenge, Json response,
                  const std::optional<QString>& connection, const std::optional<QString>& audience,
                  const std::optional<QString>& scope, const std::optional<QString>& organization)
{
    Json parameters{{"client_id", text(clientId)},
                    {"grant_type", grant_types::passkey},
                    {"auth_session", text(challenge.authenticationSession)},
                    {"authn_response", passkeyResponse(passkey.credentialId, passkey.attachment, std::move(response))}};
    json::encodeMember(parameters, "realm", connection);
    json::encodeMember(parameters, "audience", audience);
    putScope(parameters, scope);
    json::encodeMember(parameters, "organization", organization);
    return parameters;
}

void putBytes(Json& object, const char* key, const std::optional<QByteArray>& bytes)
{
    // A part the authenticator did not supply is left out; the provider decides.
    if (bytes)
        object[key] = encodeBase64URLSafe(*bytes).toStdString();
}

template <typename T>
std::function<T(ResponseResult<AuthenticationError>)> recordHandler()
{
    return jsonDecodingHandler<T>([](const json::Decoder& decoder) { return T::decode(decoder); });
}

} // namespace

TokenEndpointClient::TokenEndpointClient(QString clientId, QUrl url, std::shared_ptr<http::ClientTransport> transport,
                                         Telemetry telemetry, std::shared_ptr<const Logger> logger,
                                         std::shared_ptr<const DPoP> dpop)
    : clientId_(std::move(clientId))
    , url_(std::move(url))
    , telemetry_(std::move(telemetry))
    , logger_(std::move(logger))
    , dpop_(std::move(dpop))
    , transport_(std::move(transport))
{
}

QUrl TokenEndpointClient::authenticateEndpoint() const
{
    return userManagementEndpoint(userManagementBase_, QStringLiteral("/authenticate"));
}

template <typename T>
Request<T> TokenEndpointClient::authenticateRequest(typename Request<T>::Handler handler, Json parameters) const
{
    return Request<T>(transport_, authenticateEndpoint(), QStringLiteral("POST"), std::move(handler), std::move(parameters),
                      {}, logger_, telemetry_, dpop_);
}

template <typename T>
Request<T> TokenEndpointClient::domainRequest(const QString& path, const QString& method,
                                              typename Request<T>::Handler handler, Json parameters, bool withDPoP,
                                              Request<void>::Headers headers) const
{
    return Request<T>(transport_, url_.resolved(QUrl(path)), method, std::move(handler), std::move(parameters),
                      std::move(headers), logger_, telemetry_, withDPoP ? dpop_ : nullptr);
}

template <typename T>
Request<T> TokenEndpointClient::tokenRequest(typename Request<T>::Handler handler) const
{
    return authenticateRequest<T>(std::move(handler), Json{{"client_id", text(clientId_)}});
}

Request<Credentials>::Handler TokenEndpointClient::credentialsHandler() const
{
    const Scheduler* clock = clock_;
    return jsonDecodingHandler<Credentials>(
        [clock](const json::Decoder& decoder) { return Credentials::decode(decoder, clock->now()); });
}

Request<Credentials> TokenEndpointClient::credentialsGrant(Json parameters, const std::optional<QString>& audience,
                                                           const std::optional<QString>& scope) const
{
    json::encodeMember(parameters, "audience", audience);
    putScope(parameters, scope);
    return authenticateRequest<Credentials>(credentialsHandler(), std::move(parameters));
}

Request<Credentials> TokenEndpointClient::codeExchange(const QString& code, const QString& codeVerifier,
                                                       const QString& redirectURI) const
{
    return tokenRequest<Credentials>(credentialsHandler())
        .parameters(Json{{"code", text(code)},
                         {"code_verifier", text(codeVerifier)},
                         {"redirect_uri", text(redirectURI)},
                         {"grant_type", grant_types::authorizationCode}});
}

Request<SsoCredentials> TokenEndpointClient::sessionTransferExchange(const QString& refreshToken) const
{
    const Scheduler* clock = clock_;
    auto handler = jsonDecodingHandler<SsoCredentials>(
        [clock](const json::Decoder& decoder) { return SsoCredentials::decode(decoder, clock->now()); });
    return tokenRequest<SsoCredentials>(std::move(handler))
        .parameters(Json{{"refresh_token", text(refreshToken)},
                         {"grant_type", grant_types::refreshToken},
                         {"audience", "urn:" + text(url_.host()) + ":session_transfer"}});
}

Request<Credentials> TokenEndpointClient::renew(const QString& refreshToken, const std::optional<QString>& audience,
                                                const std::optional<QString>& scope) const
{
    Json parameters{
        {"refresh_token", text(refreshToken)}, {"grant_type", grant_types::refreshToken}, {"client_id", text(clientId_)}};
    if (audience) {
        putScope(parameters, scope);
        parameters["audience"] = text(*audience);
    } else {
        json::encodeMember(parameters, "scope", scope);
    }
    const Scheduler* clock = clock_;
    return authenticateRequest<Credentials>(
        [clock](ResponseResult<AuthenticationError> result) { return readTokenResponse(result, clock->now()); },
        std::move(parameters));
}

Request<void> TokenEndpointClient::revoke(const QString& refreshToken) const
{
    return domainRequest<void>(QStringLiteral("oauth/revoke"), QStringLiteral("POST"), readEmptyResponse,
                               Json{{"token", text(refreshToken)}, {"client_id", text(clientId_)}}, false);
}

Request<Jwks> TokenEndpointClient::jwks() const
{
    return domainRequest<Jwks>(QStringLiteral("oauth2/jwks"), QStringLiteral("GET"), recordHandler<Jwks>(), Json::object(),
                               false);
}

Request<UserInfo> TokenEndpointClient::userInfo(const QString& accessToken, const QString& tokenType) const
{
    auto handler = [](ResponseResult<AuthenticationError> result) -> UserInfo {
        if (auto* error = std::get_if<AuthenticationError>(&result))
            throw std::move(*error);
        const ResponseValue& accepted = std::get<ResponseValue>(result);
        if (accepted.data) {
            if (const auto json = json::tryParse(*accepted.data)) {
                if (auto info = UserInfo::fromClaims(*json))
                    return *info;
            }
        }
        throw AuthenticationError::fromResponse(accepted.value, accepted.data);
    };
    return domainRequest<UserInfo>(QStringLiteral("userinfo"), QStringLiteral("GET"), std::move(handler), Json::object(),
                                   true, {{QStringLiteral("Authorization"), tokenType + QLatin1Char(' ') + accessToken}});
}

Request<Credentials> TokenEndpointClient::loginWithEmail(const QString& email, const QString& code,
                                                         const std::optional<QString>& audience,
                                                         const std::optional<QString>& scope) const
{
    Json parameters{{"username", text(email)},
                    {"otp", text(code)},
                    {"realm", "email"},
                    {"grant_type", grant_types::passwordlessOneTimeCode},
                    {"client_id", text(clientId_)}};
    return credentialsGrant(std::move(parameters), audience, scope);
}

Request<Credentials> TokenEndpointClient::loginWithPhoneNumber(const QString& phoneNumber, const QString& code,
                                                               const std::optional<QString>& audience,
                                                               const std::optional<QString>& scope) const
{
    Json parameters{{"username", text(phoneNumber)},
                    {"otp", text(code)},
                    {"realm", "sms"},
                    {"grant_type", grant_types::passwordlessOneTimeCode},
                    {"client_id", text(clientId_)}};
    return credentialsGrant(std::move(parameters), audience, scope);
}

Request<Credentials> TokenEndpointClient::loginWithUsernameOrEmail(const QString& usernameOrEmail, const QString& password,
                                                                   const QString& realmOrConnection,
                                                                   const std::optional<QString>& audience,
                                                                   const std::optional<QString>& scope) const
{
    Json parameters{{"username", text(usernameOrEmail)},
                    {"password", text(password)},
                    {"grant_type", grant_types::passwordRealm},
                    {"client_id", text(clientId_)},
                    {"realm", text(realmOrConnection)}};
    return credentialsGrant(std::move(parameters), audience, scope);
}

Request<Credentials> TokenEndpointClient::loginWithOneTimePassword(const QString& otp, const QString& mfaToken) const
{
    return authenticateRequest<Credentials>(credentialsHandler(),
                                            Json{{"otp", text(otp)},
                                                 {"mfa_token", text(mfaToken)},
                                                 {"grant_type", grant_types::multifactorOneTimePassword},
                                                 {"client_id", text(clientId_)}});
}

Request<Credentials> TokenEndpointClient::loginWithOOBCode(const QString& oobCode, const QString& mfaToken,
                                                           const std::optional<QString>& bindingCode) const
{
    Json parameters{{"oob_code", text(oobCode)},
                    {"mfa_token", text(mfaToken)},
                    {"grant_type", grant_types::multifactorOutOfBand},
                    {"client_id", text(clientId_)}};
    json::encodeMember(parameters, "binding_code", bindingCode);
    return authenticateRequest<Credentials>(credentialsHandler(), std::move(parameters));
}

Request<Credentials> TokenEndpointClient::loginWithMfaRecoveryCode(const QString& recoveryCode,
                                                                   const QString& mfaToken) const
{
    return authenticateRequest<Credentials>(credentialsHandler(), Json{{"recovery_code", text(recoveryCode)},
                                                                       {"mfa_token", text(mfaToken)},
                                                                       {"grant_type", grant_types::multifactorRecoveryCode},
                                                                       {"client_id", text(clientId_)}});
}

Request<Challenge> TokenEndpointClient::multifactorChallenge(const QString& mfaToken,
                                                             const std::optional<QStringList>& types,
                                                             const std::optional<QString>& authenticatorId) const
{
    Json parameters{{"mfa_token", text(mfaToken)}, {"client_id", text(clientId_)}};
    if (types)
        parameters["challenge_type"] = text(types->join(QLatin1Char(' ')));
    json::encodeMember(parameters, "authenticator_id", authenticatorId);
    return domainRequest<Challenge>(QStringLiteral("mfa/challenge"), QStringLiteral("POST"), recordHandler<Challenge>(),
                                    std::move(parameters), false);
}

Request<Credentials> TokenEndpointClient::loginWithAppleAuthorizationCode(const QString& authorizationCode,
                                                                          const std::optional<PersonName>& fullName,
                                                                          const std::optional<Json>& profile,
                                                                          const std::optional<QString>& audience,
                                                                          const std::optional<QString>& scope) const
{
    Json userProfile = profile && profile->is_object() ? *profile : Json::object();
    if (fullName) {
        Json name = Json::object();
        json::encodeMember(name, "firstName", fullName->givenName);
        json::encodeMember(name, "lastName", fullName->familyName);
        if (!name.empty())
            userProfile["name"] = std::move(name);
    }
    Json parameters = Json::object();
    if (!userProfile.empty()) {
        try {
            parameters["user_profile"] = userProfile.dump();
        } catch (const Json::exception&) {
            // A profile that cannot be written is left out.
        }
    }
    parameters["client_id"] = text(clientId_);
    parameters["grant_type"] = grant_types::tokenExchange;
    parameters["subject_token"] = text(authorizationCode);
    parameters["subject_token_type"] = grant_types::appleAuthorizationCodeTokenType;
    return credentialsGrant(std::move(parameters), audience, scope);
}

Request<Credentials> TokenEndpointClient::loginWithFacebookSessionAccessToken(const QString& sessionAccessToken,
                                                                              const Json& profile,
                                                                              const std::optional<QString>& audience,
                                                                              const std::optional<QString>& scope) const
{
    Json parameters = Json::object();
    try {
        parameters["user_profile"] = (profile.is_object() ? profile : Json::object()).dump();
    } catch (const Json::exception&) {
        // A profile that cannot be written is left out.
    }
    parameters["client_id"] = text(clientId_);
    parameters["grant_type"] = grant_types::tokenExchange;
    parameters["subject_token"] = text(sessionAccessToken);
    parameters["subject_token_type"] = grant_types::facebookSessionAccessTokenTokenType;
    return credentialsGrant(std::move(parameters), audience, scope);
}

Request<Credentials> TokenEndpointClient::loginDefaultDirectory(const QString& username, const QString& password,
                                                                const std::optional<QString>& audience,
                                                                const std::optional<QString>& scope) const
{
    Json parameters{{"username", text(username)},
                    {"password", text(password)},
                    {"grant_type", grant_types::password},
                    {"client_id", text(clientId_)}};
    return credentialsGrant(std::move(parameters), audience, scope);
}

Request<DatabaseUser> TokenEndpointClient::signup(const QString& email, const std::optional<QString>& username,
                                                  const QString& password, const QString& connection,
                                                  const std::optional<Json>& userMetadata,
                                                  const std::optional<Json>& rootAttributes) const
{
    Json parameters{{"email", text(email)},
                    {"password", text(password)},
                    {"connection", text(connection)},
                    {"client_id", text(clientId_)}};
    json::encodeMember(parameters, "username", username);
    if (userMetadata)
        parameters["user_metadata"] = *userMetadata;
    if (rootAttributes && rootAttributes->is_object()) {
        for (auto it = rootAttributes->begin(); it != rootAttributes->end(); ++it) {
            if (!parameters.contains(it.key()))
                parameters[it.key()] = it.value();
        }
    }
    return domainRequest<DatabaseUser>(QStringLiteral("dbconnections/signup"), QStringLiteral("POST"), readSignupResponse,
                                       std::move(parameters), false);
}

Request<Credentials>
TokenEndpointClient::loginWithPasskey(const LoginPasskey& passkey, const PasskeyLoginChallenge& challenge,
                                      const std::optional<QString>& connection, const std::optional<QString>& audience,
                                      const std::optional<QString>& scope, const std::optional<QString>& organization) const
{
    Json response = Json::object();
    putBytes(response, "clientDataJSON", passkey.rawClientDataJSON);
    putBytes(response, "authenticatorData", passkey.rawAuthenticatorData);
    putBytes(response, "signature", passkey.signature);
    putBytes(response, "userHandle", passkey.userId);
    return authenticateRequest<Credentials>(
        credentialsHandler(),
        passkeyGrant(clientId_, passkey, challenge, std::move(response), connection, audience, scope, organization));
}

Request<PasskeyLoginChallenge> TokenEndpointClient::passkeyLoginChallenge(const std::optional<QString>& connection,
                                                                          const std::optional<QString>& organization) const
{
    Json parameters{{"client_id", text(clientId_)}};
    json::encodeMember(parameters, "realm", connection);
    json::encodeMember(parameters, "organization", organization);
    return domainRequest<PasskeyLoginChallenge>(QStringLiteral("passkey/challenge"), QStringLiteral("POST"),
                                                recordHandler<PasskeyLoginChallenge>(), std::move(parameters), false);
}

Request<Credentials>
TokenEndpointClient::loginWithPasskey(const SignupPasskey& passkey, const PasskeySignupChallenge& challenge,
                                      const std::optional<QString>& connection, const std::optional<QString>& audience,
                                      const std::optional<QString>& scope, const std::optional<QString>& organization) const
{
    Json response = Json::object();
    putBytes(response, "clientDataJSON", passkey.rawClientDataJSON);
    putBytes(response, "attestationObject", passkey.rawAttestationObject);
    return authenticateRequest<Credentials>(
        credentialsHandler(),
        passkeyGrant(clientId_, passkey, challenge, std::move(response), connection, audience, scope, organization));
}

Request<PasskeySignupChallenge> TokenEndpointClient::passkeySignupChallenge(const std::optional<QString>& email,
                                                                            const std::optional<QString>& phoneNumber,
                                                                            const std::optional<QString>& username,
                                                                            const std::optional<QString>& name,
                                                                            const std::optional<QString>& connection,
                                                                            const std::optional<QString>& organization) const
{
    Json profile = Json::object();
    json::encodeMember(profile, "email", email);
    json::encodeMember(profile, "phone_number", phoneNumber);
    json::encodeMember(profile, "username", username);
    json::encodeMember(profile, "name", name);
    Json parameters{{"client_id", text(clientId_)}, {"user_profile", std::move(profile)}};
    json::encodeMember(parameters, "realm", connection);
    json::encodeMember(parameters, "organization", organization);
    return domainRequest<PasskeySignupChallenge>(QStringLiteral("passkey/register"), QStringLiteral("POST"),
                                                 recordHandler<PasskeySignupChallenge>(), std::move(parameters), false);
}

Request<void> TokenEndpointClient::changePassword(const QString& email, const QString& connection) const
{
    return domainRequest<void>(
        QStringLiteral("dbconnections/change_password"), QStringLiteral("POST"), readEmptyResponse,
        Json{{"email", text(email)}, {"connection", text(connection)}, {"client_id", text(clientId_)}}, false);
}

Request<void> TokenEndpointClient::startPasswordlessWithEmail(const QString& email, PasswordlessType type,
                                                              const QString& connection) const
{
    return domainRequest<void>(QStringLiteral("passwordless/start"), QStringLiteral("POST"), readEmptyResponse,
                               Json{{"email", text(email)},
                                    {"connection", text(connection)},
                                    {"send", text(rawValue(type))},
                                    {"client_id", text(clientId_)}},
                               false);
}

Request<void> TokenEndpointClient::startPasswordlessWithPhoneNumber(const QString& phoneNumber, PasswordlessType type,
                                                                    const QString& connection) const
{
    return domainRequest<void>(QStringLiteral("passwordless/start"), QStringLiteral("POST"), readEmptyResponse,
                               Json{{"phone_number", text(phoneNumber)},
                                    {"connection", text(connection)},
                                    {"send", text(rawValue(type))},
                                    {"client_id", text(clientId_)}},
                               false);
}

Request<Credentials> TokenEndpointClient::customTokenExchange(const QString& subjectToken, const QString& subjectTokenType,
                                                              const std::optional<QString>& audience,
                                                              const std::optional<QString>& scope) const
{
    Json parameters{{"client_id", text(clientId_)},
                    {"grant_type", grant_types::tokenExchange},
                    {"subject_token", text(subjectToken)},
                    {"subject_token_type", text(subjectTokenType)}};
    return credentialsGrant(std::move(parameters), audience, scope);
}

} // namespace vx
