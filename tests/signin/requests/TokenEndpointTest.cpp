#include "signin/requests/OAuthParameters.h"
#include "signin/requests/TokenEndpointClient.h"
#include "tests/signin/support/FakeIdentityProvider.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;

namespace {

class TokenEndpoint : public ::testing::Test {
protected:
    VirtualScheduler clock;
    FakeIdentityProvider provider{clock};
    std::shared_ptr<TokenEndpointClient> client = provider.client();

    Json lastBody() { return provider.authenticateBodies().back(); }

    // Sends the request to a server that answers 200 with an empty JSON object, and gives
    // the request as received.
    template <typename T>
    RecordedRequest sent(const Request<T>& request)
    {
        ScriptedHttpServer capture;
        capture.setHandler([](const RecordedRequest&) { return ScriptedResponse::json(200, R"({})"); });
        Request<T> redirected(request.transport(), capture.url(request.url().path()), request.method(), request.handle(),
                              request.parameters(), request.headers(), request.logger(), request.telemetry(),
                              request.dpop());
        failureOf(redirected.start());
        return capture.requests().at(0);
    }
};

} // namespace

TEST_F(TokenEndpoint, CodeExchangeSendsExactlyItsFiveKeysToTheAuthenticateEndpoint)
{
    // The sign-in domain is another host; grants still go to the user-management base.
    client = std::make_shared<TokenEndpointClient>(provider.clientId(), QUrl(QStringLiteral("https://auth.example.com/")),
                                                   provider.transport());
    client->setUserManagementBase(provider.userManagementBase());
    client->setClock(clock);

    const Credentials credentials = resultOf(
        client->codeExchange(QStringLiteral("code-1"), QStringLiteral("verifier-1"), QStringLiteral("vextaro://callback"))
            .start());
    EXPECT_EQ(lastBody(), Json({{"client_id", "client_test"},
                                {"code", "code-1"},
                                {"code_verifier", "verifier-1"},
                                {"redirect_uri", "vextaro://callback"},
                                {"grant_type", "authorization_code"}}));
    EXPECT_EQ(credentials.tokenType(), QStringLiteral("Bearer"));
    EXPECT_EQ(credentials.refreshToken(), QStringLiteral("refresh-1"));
    EXPECT_EQ(credentials.expiresIn(), clock.now() + 1h);
    const auto request = provider.server().requests().back();
    EXPECT_EQ(request.path(), QByteArray("/user_management/authenticate"));
    EXPECT_FALSE(request.hasHeader("Pelorin-Client"));
}

TEST_F(TokenEndpoint, CodeExchangeAnswersThatCannotBeRead)
{
    provider.answerAuthenticate([](const Json&) { return ScriptedResponse::json(200, ""); });
    auto error = errorAs<AuthenticationError>(
        failureOf(client->codeExchange(QStringLiteral("c"), QStringLiteral("v"), QStringLiteral("r")).start()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("pq.sdk.internal_error.empty"));
    EXPECT_EQ(error->statusCode(), 200);

    provider.answerAuthenticate([](const Json&) { return ScriptedResponse::json(200, "<html>"); });
    error = errorAs<AuthenticationError>(
        failureOf(client->codeExchange(QStringLiteral("c"), QStringLiteral("v"), QStringLiteral("r")).start()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("pq.sdk.internal_error.plain"));
    EXPECT_EQ(error->statusCode(), 0);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Unable to complete the operation. CAUSE: ")));

    provider.answerAuthenticate([](const Json&) {
        return ScriptedResponse::json(401, R"({"error":"invalid_grant","error_description":"Unauthorized"})");
    });
    error = errorAs<AuthenticationError>(
        failureOf(client->codeExchange(QStringLiteral("c"), QStringLiteral("v"), QStringLiteral("r")).start()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Unauthorized"));
    EXPECT_EQ(error->statusCode(), 401);
}

TEST_F(TokenEndpoint, RefreshBodiesFollowTheAudienceAndScopeRules)
{
    struct Case {
        std::optional<QString> audience;
        std::optional<QString> scope;
        Json expected; // besides refresh_token, grant_type and client_id
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, Json::object()},
        {std::nullopt, QStringLiteral("profile"), Json{{"scope", "openid profile"}}},
        {QStringLiteral("https://api"), std::nullopt, Json{{"audience", "https://api"}}},
        {QStringLiteral("https://api"), QStringLiteral("email openid"),
         Json{{"scope", "email openid"}, {"audience", "https://api"}}},
        {QStringLiteral("https://api"), QStringLiteral("email"),
         Json{{"scope", "openid email"}, {"audience", "https://api"}}},
    };
    for (const Case& c : cases) {
        // The credentials manager always passes the request through parameters().
        resultOf(client->renew(QStringLiteral("rt-1"), c.audience, c.scope).parameters(Json::object()).start());
        Json expected{{"refresh_token", "rt-1"}, {"grant_type", "refresh_token"}, {"client_id", "client_test"}};
        expected.update(c.expected);
        EXPECT_EQ(lastBody(), expected);
    }
    const auto renew = client->renew(QStringLiteral("rt"), std::nullopt, QStringLiteral("profile"));
    EXPECT_EQ(renew.parameters().at("scope"), "profile");
    EXPECT_EQ(renew.parameters(Json{{"client_id", "other"}}).parameters().at("client_id"), "other");
}

TEST_F(TokenEndpoint, RefreshReadsTheTokenResponse)
{
    provider.answerAuthenticate([&](const Json&) {
        return ScriptedResponse::json(
            200, QByteArray::fromStdString(
                     Json{{"access_token", provider.accessToken(7200).toStdString()}, {"token_type", "Bearer"}}.dump()));
    });
    // No lifetime in the answer: the access token's "exp" claim gives the expiry.
    const Credentials renewed = resultOf(client->renew(QStringLiteral("rt")).start());
    EXPECT_EQ(renewed.expiresIn(), clock.now() + 2h);
    EXPECT_EQ(renewed.refreshToken(), std::nullopt);
}

TEST_F(TokenEndpoint, KeySetIsAPlainGetOnTheSignInDomain)
{
    const Jwks keys = resultOf(client->jwks().start());
    ASSERT_EQ(keys.keys.size(), 1);
    EXPECT_EQ(keys.keys[0].keyId, primaryTestKey().keyId());
    const auto request = provider.server().requests().back();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.target, QByteArray("/oauth2/jwks"));
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(client->jwks().dpop(), nullptr);
}

TEST_F(TokenEndpoint, UserInfoRevocationAndSessionTransfer)
{
    const auto userInfo = client->userInfo(QStringLiteral("at-1"), QStringLiteral("Bearer"));
    EXPECT_EQ(userInfo.headers().size(), 1);
    EXPECT_EQ(userInfo.headers().value(QStringLiteral("Authorization")), QStringLiteral("Bearer at-1"));
    EXPECT_EQ(userInfo.method(), QStringLiteral("GET"));
    EXPECT_EQ(userInfo.url(), provider.domain().resolved(QUrl(QStringLiteral("userinfo"))));
    EXPECT_EQ(sent(userInfo).header("Authorization"), QByteArray("Bearer at-1"));

    provider.server().enqueue(ScriptedResponse::json(200, ""));
    resultOf(client->revoke(QStringLiteral("rt-9")).start());
    const auto revocation = provider.server().requests().back();
    EXPECT_EQ(revocation.path(), QByteArray("/oauth/revoke"));
    EXPECT_EQ(Json::parse(revocation.body.toStdString()), Json({{"token", "rt-9"}, {"client_id", "client_test"}}));

    const auto transfer = client->sessionTransferExchange(QStringLiteral("rt-2"));
    EXPECT_EQ(transfer.parameters(), Json({{"client_id", "client_test"},
                                           {"refresh_token", "rt-2"},
                                           {"grant_type", "refresh_token"},
                                           {"audience", "urn:127.0.0.1:session_transfer"}}));
    EXPECT_EQ(transfer.url(), client->authenticateEndpoint());
}

TEST_F(TokenEndpoint, FurtherGrantsBuildTheirBodies)
{
    using namespace grant_types;
    const auto scope = std::optional<QString>(QStringLiteral("profile"));
    struct Case {
        const char* name;
        Json parameters;
        Json expected;
    };
    const Case cases[] = {
        {"e-mail code",
         client->loginWithEmail(QStringLiteral("a@b.c"), QStringLiteral("123"), std::nullopt, scope).parameters(),
         Json{{"username", "a@b.c"},
              {"otp", "123"},
              {"realm", "email"},
              {"grant_type", passwordlessOneTimeCode},
              {"client_id", "client_test"},
              {"scope", "openid profile"}}},
        {"phone code", client->loginWithPhoneNumber(QStringLiteral("+1"), QStringLiteral("9")).parameters(),
         Json{{"username", "+1"},
              {"otp", "9"},
              {"realm", "sms"},
              {"grant_type", passwordlessOneTimeCode},
              {"client_id", "client_test"}}},
        {"multi-factor challenge",
         client->multifactorChallenge(QStringLiteral("m"), QStringList{QStringLiteral("otp"), QStringLiteral("oob")})
             .parameters(),
         Json{{"mfa_token", "m"}, {"client_id", "client_test"}, {"challenge_type", "otp oob"}}},
        {"multi-factor challenge, empty types",
         client->multifactorChallenge(QStringLiteral("m"), QStringList{}).parameters(),
         Json{{"mfa_token", "m"}, {"client_id", "client_test"}, {"challenge_type", ""}}},
        {"multi-factor challenge, no types", client->multifactorChallenge(QStringLiteral("m")).parameters(),
         Json{{"mfa_token", "m"}, {"client_id", "client_test"}}},
        {"out-of-band", client->loginWithOOBCode(QStringLiteral("o"), QStringLiteral("m"), QStringLiteral("b")).parameters(),
         Json{{"oob_code", "o"},
              {"mfa_token", "m"},
              {"grant_type", multifactorOutOfBand},
              {"client_id", "client_test"},
              {"binding_code", "b"}}},
        {"platform sign-in with a given name",
         client->loginWithAppleAuthorizationCode(QStringLiteral("ac"), PersonName{QStringLiteral("Ada"), std::nullopt})
             .parameters(),
         Json{{"user_profile", R"({"name":{"firstName":"Ada"}})"},
              {"client_id", "client_test"},
              {"grant_type", tokenExchange},
              {"subject_token", "ac"},
              {"subject_token_type", appleAuthorizationCodeTokenType}}},
        {"platform sign-in without profile", client->loginWithAppleAuthorizationCode(QStringLiteral("ac")).parameters(),
         Json{{"client_id", "client_test"},
              {"grant_type", tokenExchange},
              {"subject_token", "ac"},
              {"subject_token_type", appleAuthorizationCodeTokenType}}},
        {"social sign-in with an empty profile",
         client->loginWithFacebookSessionAccessToken(QStringLiteral("st"), Json::object()).parameters(),
         Json{{"user_profile", "{}"},
              {"client_id", "client_test"},
              {"grant_type", tokenExchange},
              {"subject_token", "st"},
              {"subject_token_type", facebookSessionAccessTokenTokenType}}},
        {"sign-up root attributes",
         client
             ->signup(QStringLiteral("a@b.c"), std::nullopt, QStringLiteral("pw"), QStringLiteral("db"), std::nullopt,
                      Json{{"email", "other@b.c"}, {"locale", "fr"}})
             .parameters(),
         Json{{"email", "a@b.c"}, {"password", "pw"}, {"connection", "db"}, {"client_id", "client_test"}, {"locale", "fr"}}},
        {"passwordless start",
         client->startPasswordlessWithEmail(QStringLiteral("a@b.c"), PasswordlessType::iOSLink, QStringLiteral("email"))
             .parameters(),
         Json{{"email", "a@b.c"}, {"connection", "email"}, {"send", "link_ios"}, {"client_id", "client_test"}}},
        {"passkey sign-up challenge", client->passkeySignupChallenge().parameters(),
         Json{{"client_id", "client_test"}, {"user_profile", Json::object()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.parameters, c.expected);
    }

    LoginPasskey assertion;
    assertion.credentialId = QByteArray("\xfb\xff", 2);
    assertion.rawClientDataJSON = "{}";
    assertion.signature = QByteArray("sig");
    assertion.attachment = PasskeyAttachment::other;
    const auto passkeyLogin = client->loginWithPasskey(
        assertion, PasskeyLoginChallenge{QStringLiteral("session-1"), QStringLiteral("rp"), QByteArray()});
    const Json& response = passkeyLogin.parameters().at("authn_response");
    EXPECT_EQ(response.at("id"), "-_8");
    EXPECT_EQ(response.at("rawId"), "-_8");
    EXPECT_EQ(response.at("type"), "public-key");
    EXPECT_FALSE(response.contains("authenticatorAttachment"));
    EXPECT_EQ(response.at("response").at("signature"), "c2ln");
    EXPECT_EQ(passkeyLogin.parameters().at("auth_session"), "session-1");
    EXPECT_EQ(passkeyLogin.url(), client->authenticateEndpoint());

    // The sign-up passkey's grant: the same parameters, in the same order, around its own credential.
    SignupPasskey created;
    created.credentialId = QByteArray("\xfb\xff", 2);
    created.rawClientDataJSON = "{}";
    created.rawAttestationObject = QByteArray("att");
    created.attachment = PasskeyAttachment::platform;
    const auto passkeySignup = client->loginWithPasskey(
        created, PasskeySignupChallenge{QStringLiteral("session-2"), QStringLiteral("rp"), {}, {}, {}}, QStringLiteral("db"),
        QStringLiteral("api"), QStringLiteral("profile"), QStringLiteral("org_1"));
    EXPECT_EQ(passkeySignup.parameters(), (Json{{"client_id", "client_test"},
                                                {"grant_type", passkey},
                                                {"auth_session", "session-2"},
                                                {"authn_response",
                                                 {{"id", "-_8"},
                                                  {"rawId", "-_8"},
                                                  {"type", "public-key"},
                                                  {"response", {{"clientDataJSON", "e30"}, {"attestationObject", "YXR0"}}},
                                                  {"authenticatorAttachment", "platform"}}},
                                                {"realm", "db"},
                                                {"audience", "api"},
                                                {"scope", "openid profile"},
                                                {"organization", "org_1"}}));
    EXPECT_EQ(passkeySignup.url(), client->authenticateEndpoint());

    // Telemetry switched on reaches every later request of the client.
    client->tracking(true);
    EXPECT_EQ(sent(client->jwks()).header("Pelorin-Client"), client->telemetry().info->toUtf8());

    EXPECT_EQ(client->changePassword(QStringLiteral("a"), QStringLiteral("c")).url(),
              provider.domain().resolved(QUrl(QStringLiteral("dbconnections/change_password"))));
}
