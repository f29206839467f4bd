#include "platform/http/TransportError.h"
#include "signin/errors/AuthenticationError.h"
#include "signin/errors/CredentialsManagerError.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

AuthenticationError fromBody(int status, const QByteArray& body, http::HeaderFields headers = {})
{
    return AuthenticationError::fromResponse(http::Response{status, std::move(headers)}, body);
}

} // namespace

TEST(AuthenticationError, CodesAndDescriptionsFollowTheInformation)
{
    struct Case {
        const char* name;
        AuthenticationError error;
        const char* code;
        const char* description;
        int statusCode;
    };
    const Case cases[] = {
        {"a body naming its error without description", fromBody(400, R"({"error":"invalid_grant"})"), "invalid_grant",
         "Received error with code invalid_grant.", 400},
        {"error text wins over code", fromBody(400, R"({"error":"e1","code":"c1"})"), "e1", "Received error with code e1.",
         400},
        {"a numeric error is skipped", fromBody(400, R"({"error":7,"code":"c1"})"), "c1", "Received error with code c1.",
         400},
        {"description wins over error_description",
         fromBody(401, R"({"error":"x","description":"First","error_description":"Second"})"), "x", "First", 401},
        {"error_description when there is no description",
         fromBody(401, R"({"error":"access_denied","error_description":"Unauthorized"})"), "access_denied", "Unauthorized",
         401},
        {"an empty description counts", fromBody(400, R"({"error":"x","description":""})"), "x", "", 400},
        {"a plain-text body", fromBody(503, "Service down for maintenance"), "pq.sdk.internal_error.plain",
         "Service down for maintenance", 503},
        {"a JSON array body", fromBody(500, R"([1, "two"])"), "pq.sdk.internal_error.plain", R"([1, "two"])", 500},
        {"an empty body", fromBody(204, QByteArray()), "pq.sdk.internal_error.empty", "Empty response body.", 204},
        {"a body that is not UTF-8", fromBody(502, QByteArray("\xff\xfe\x80", 3)), "pq.sdk.internal_error.empty",
         "Empty response body.", 502},
        {"the description builder with a text", AuthenticationError::fromDescription(QStringLiteral("Boom"), 418),
         "pq.sdk.internal_error.plain", "Boom", 418},
        {"the description builder without text", AuthenticationError::fromDescription(std::nullopt, 201),
         "pq.sdk.internal_error.empty", "Empty response body.", 201},
        {"the cause builder",
         AuthenticationError::fromCause(std::make_exception_ptr(Error(QStringLiteral("The network is down")))),
         "pq.sdk.internal_error.plain", "Unable to complete the operation. CAUSE: The network is down.", 0},
        {"a cause whose text ends in a full stop",
         AuthenticationError::fromCause(std::make_exception_ptr(Error(QStringLiteral("Lost.")))),
         "pq.sdk.internal_error.plain", "Unable to complete the operation. CAUSE: Lost.", 0},
        {"a DPoP challenge wins over the body",
         fromBody(401, R"({"error":"body_error","description":"Body"})",
                  {{"WWW-Authenticate", R"(DPoP error="use_dpop_nonce", error_description="Nonce needed")"}}),
         "use_dpop_nonce", "Nonce needed", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.code(), QString::fromUtf8(c.code));
        EXPECT_EQ(c.error.localizedDescription(), QString::fromUtf8(c.description));
        EXPECT_EQ(c.error.debugDescription(), c.error.localizedDescription());
        EXPECT_EQ(c.error.statusCode(), c.statusCode);
        EXPECT_EQ(c.error.info().values().at("statusCode"), c.statusCode);
    }
}

TEST(AuthenticationError, UnknownCodesShowTheWholeInformation)
{
    const AuthenticationError empty(ErrorInfo(), 500);
    EXPECT_EQ(empty.code(), QStringLiteral("pq.sdk.internal_error.unknown"));
    EXPECT_EQ(empty.localizedDescription(), QStringLiteral("Failed with unknown error: [\"statusCode\": 500]."));

    // A body that names the unknown code itself, without a description.
    const auto named = fromBody(400, R"({"code":"pq.sdk.internal_error.unknown","hint":"x"})");
    EXPECT_TRUE(named.localizedDescription().startsWith(QStringLiteral("Failed with unknown error: [")));
    EXPECT_TRUE(named.localizedDescription().contains(QStringLiteral("\"hint\": \"x\"")));
    EXPECT_TRUE(named.localizedDescription().endsWith(QStringLiteral("].")));
}

TEST(AuthenticationError, TheResponseStatusReplacesABodysOwnStatusCode)
{
    const auto error = fromBody(400, R"({"error":"x","statusCode":"teapot"})");
    EXPECT_EQ(error.info().values().at("statusCode"), 400);
}

TEST(AuthenticationError, DPoPNonceIsCopiedFromChallengesAndJsonBodiesOnly)
{
    const http::HeaderFields nonce = {{"DPoP-Nonce", "n-1"}};
    EXPECT_EQ(fromBody(400, R"({"error":"x"})", nonce).info().text("dpop_nonce"), QStringLiteral("n-1"));
    auto challenge = nonce;
    challenge.append("WWW-Authenticate", "DPoP error=use_dpop_nonce");
    EXPECT_EQ(fromBody(401, "", challenge).info().text("dpop_nonce"), QStringLiteral("n-1"));
    EXPECT_EQ(fromBody(400, "plain text", nonce).info().text("dpop_nonce"), std::nullopt);
    EXPECT_EQ(fromBody(400, "", nonce).info().text("dpop_nonce"), std::nullopt);
}

TEST(AuthenticationError, ChallengeParsing)
{
    struct Case {
        const char* header;
        const char* code; // empty: no challenge, the body's error
        const char* description;
    };
    const Case cases[] = {
        {R"(Bearer error="invalid_token")", "body", "Received error with code body."},
        {R"(dpop error="use_dpop_nonce")", "use_dpop_nonce", "Received error with code use_dpop_nonce."},
        {R"(DPoP error="invalid_token", error_description="Expired, really, sorry")", "invalid_token",
         "Expired, really, sorry"},
        {R"(DPoP error=bare_value,error_description="x")", "bare_value", "x"},
        {R"(DPoP error_description="first", error="second")", "second", "first"},
        {R"(Bearer error="bearer_first", DPoP error="dpop_second")", "bearer_first",
         "Received error with code bearer_first."},
        {R"(DPoP algs="ES256")", "body", "Received error with code body."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const auto error = fromBody(401, R"({"error":"body"})", {{"WWW-Authenticate", c.header}});
        EXPECT_EQ(error.code(), QString::fromUtf8(c.code));
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(c.description));
    }
}

TEST(AuthenticationError, TestsCompareCodesAndDescriptions)
{
    EXPECT_TRUE(fromBody(403, R"({"error":"invalid_grant","error_description":"Unknown or invalid refresh token."})")
                    .isInvalidRefreshToken());
    ErrorInfo withCause(Json{{"error", "invalid_grant"}, {"error_description", "Unknown or invalid refresh token."}},
                        std::make_exception_ptr(Error(QStringLiteral("why"))));
    EXPECT_FALSE(AuthenticationError(withCause, 403).isInvalidRefreshToken());

    EXPECT_TRUE(fromBody(403, R"({"error":"mfa_required"})").isMultifactorRequired());
    EXPECT_TRUE(fromBody(403, R"({"error":"unsupported_challenge_type"})").isMultifactorEnrollRequired());
    EXPECT_TRUE(
        fromBody(403, R"({"error":"invalid_grant","error_description":"Invalid otp_code."})").isMultifactorCodeInvalid());
    EXPECT_TRUE(fromBody(403, R"({"error":"expired_token","error_description":"mfa_token is expired"})")
                    .isMultifactorTokenInvalid());
    EXPECT_TRUE(fromBody(400, R"({"error":"invalid_password","name":"PasswordStrengthError"})").isPasswordNotStrongEnough());
    EXPECT_TRUE(fromBody(400, R"({"error":"invalid_password","name":"PasswordHistoryError"})").isPasswordAlreadyUsed());
    EXPECT_TRUE(fromBody(401, R"({"error":"unauthorized"})").isRuleError());
    EXPECT_TRUE(
        fromBody(403, R"({"error":"invalid_grant","error_description":"Wrong email or password."})").isInvalidCredentials());
    EXPECT_TRUE(
        fromBody(
            403,
            R"({"error":"invalid_grant","error_description":"The refresh_token was generated for a user who doesn't exist anymore."})")
            .isRefreshTokenDeleted());
    EXPECT_TRUE(fromBody(403, R"({"error":"access_denied"})").isAccessDenied());
    EXPECT_TRUE(fromBody(429, R"({"error":"too_many_attempts"})").isTooManyAttempts());
    EXPECT_TRUE(fromBody(401, R"({"error":"requires_verification"})").isVerificationRequired());
    EXPECT_TRUE(fromBody(401, R"({"error":"password_leaked"})").isPasswordLeaked());
    EXPECT_TRUE(fromBody(401, R"({"error":"login_required"})").isLoginRequired());
    EXPECT_TRUE(fromBody(401, R"({"error":"use_dpop_nonce"})").isDPoPNonceRequired());
    EXPECT_FALSE(fromBody(401, R"({"error":"access_denied"})").isLoginRequired());
}

TEST(AuthenticationError, EqualityComparesCodeStatusAndDescriptionOnly)
{
    EXPECT_EQ(fromBody(400, R"({"error":"x","extra":1})"), fromBody(400, R"({"error":"x","other":2})"));
    EXPECT_FALSE(fromBody(400, R"({"error":"x"})") == fromBody(401, R"({"error":"x"})"));
}

TEST(AuthenticationError, NetworkErrorsAreTransportFailuresThatReachedNothing)
{
    const auto refused = AuthenticationError::fromCause(
        std::make_exception_ptr(http::TransportError(http::TransportError::Code::cannotConnect, QStringLiteral("refused"))));
    EXPECT_TRUE(refused.isNetworkError());
    const auto tls = AuthenticationError::fromCause(std::make_exception_ptr(
        http::TransportError(http::TransportError::Code::secureConnectionFailed, QStringLiteral("tls"))));
    EXPECT_FALSE(tls.isNetworkError());
    EXPECT_FALSE(fromBody(500, "x").isNetworkError());
}

TEST(CredentialsManagerError, MessagesAndCauses)
{
    using Code = CredentialsManagerError::Code;
    const std::pair<Code, const char*> messages[] = {
        {Code::noCredentials, "No credentials were found in the store."},
        {Code::noRefreshToken, "The stored credentials instance does not contain a refresh token."},
        {Code::renewFailed, "The credentials renewal failed."},
        {Code::apiExchangeFailed, "The exchange of the refresh token for API credentials failed."},
        {Code::ssoExchangeFailed, "The exchange of the refresh token for SSO credentials failed."},
        {Code::storeFailed, "Storing the renewed credentials failed."},
        {Code::biometricsFailed, "The biometric authentication failed."},
        {Code::revokeFailed, "The revocation of the refresh token failed."},
    };
    for (const auto& [code, message] : messages)
        EXPECT_EQ(CredentialsManagerError(code).localizedDescription(), QString::fromUtf8(message));

    EXPECT_EQ(CredentialsManagerError::largeMinTTL(30, 20).localizedDescription(),
              QStringLiteral("The minTTL requested (30s) is greater than the lifetime of the renewed access token "
                             "(20s). Request a lower minTTL or increase the 'Token Expiration' value in the settings "
                             "page of your Pelorin API."));

    const auto cause = std::make_exception_ptr(fromBody(400, R"({"error":"invalid_grant","error_description":"Gone"})"));
    const CredentialsManagerError renewFailed(Code::renewFailed, cause);
    EXPECT_EQ(renewFailed.localizedDescription(), QStringLiteral("The credentials renewal failed. CAUSE: Gone."));
    EXPECT_EQ(renewFailed.debugDescription(), renewFailed.localizedDescription());
}

TEST(CredentialsManagerError, EqualityAndMatching)
{
    using Code = CredentialsManagerError::Code;
    const auto cause = std::make_exception_ptr(Error(QStringLiteral("why")));
    EXPECT_EQ(CredentialsManagerError(Code::renewFailed), CredentialsManagerError::renewFailed());
    EXPECT_FALSE(CredentialsManagerError(Code::renewFailed, cause) == CredentialsManagerError::renewFailed());
    EXPECT_TRUE(CredentialsManagerError::renewFailed().matches(CredentialsManagerError(Code::renewFailed, cause)));
    EXPECT_FALSE(CredentialsManagerError::largeMinTTL(0, 0).matches(CredentialsManagerError::largeMinTTL(30, 20)));
    EXPECT_FALSE(CredentialsManagerError::largeMinTTL(30, 20) == CredentialsManagerError::largeMinTTL(0, 0));
    EXPECT_FALSE(CredentialsManagerError::noCredentials().matches(std::make_exception_ptr(Error(QStringLiteral("x")))));
}
