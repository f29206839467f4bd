#include "signin/records/SignInDates.h"
#include "signin/requests/ResponseHandlers.h"
#include "tests/signin/support/TestSigningKey.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace std::chrono_literals;

namespace {

const TimePoint nowResponseHandlersTest = test::VirtualScheduler::defaultStart();
const double nowSeconds = signin_dates::secondsSince1970(nowResponseHandlersTest);

ResponseResult<AuthenticationError> accepted(std::optional<QByteArray> body, int status = 200)
{
    return ResponseValue{http::Response{status, {}}, std::move(body)};
}

QString tokenExpiringAt(double exp)
{
    return test::encodeJsonPart(Json{{"alg", "none"}}) + QLatin1Char('.') + test::encodeJsonPart(Json{{"exp", exp}})
           + QStringLiteral(".c2ln");
}

Credentials read(const Json& body)
{
    return readTokenResponse(accepted(QByteArray::fromStdString(body.dump())), nowResponseHandlersTest);
}

} // namespace

TEST(TokenResponse, ExpiryComesFromTheFirstUsableKey)
{
    const std::string inTwoHours = tokenExpiringAt(nowSeconds + 7200).toStdString();
    struct Case {
        const char* name;
        Json body;
        TimePoint expected;
    };
    const Case cases[] = {
        {"a lifetime wins over the token's claim", Json{{"expires_in", 3600}, {"access_token", inTwoHours}},
         nowResponseHandlersTest + 1h},
        {"a lifetime as digits", Json{{"expires_in", "3600"}}, nowResponseHandlersTest + 1h},
        {"camel-case lifetime", Json{{"expiresIn", 60}}, nowResponseHandlersTest + 60s},
        {"seconds since 1970", Json{{"expires_at", nowSeconds + 600}}, nowResponseHandlersTest + 600s},
        {"milliseconds since 1970", Json{{"expires_at", (nowSeconds + 600) * 1000}}, nowResponseHandlersTest + 600s},
        {"exactly 10^12 counts as seconds", Json{{"expiresAt", 1e12}}, signin_dates::fromSecondsSince1970(1e12)},
        {"ISO 8601 without fractions", Json{{"expires_at", "2026-01-01T01:00:00Z"}}, nowResponseHandlersTest + 1h},
        {"ISO 8601 with an offset", Json{{"expires_at", "2026-01-01T02:00:00+01:00"}}, nowResponseHandlersTest + 1h},
        {"ISO 8601 with milliseconds and an offset", Json{{"expires_at", "2026-01-01T01:00:00.500+00:00"}},
         nowResponseHandlersTest + 1h + 500ms},
        {"an object lifetime is ignored for the text date",
         Json{{"expires_in", Json::object()}, {"expiresAt", "2026-01-01T01:00:00Z"}}, nowResponseHandlersTest + 1h},
        {"no expiry: the access token's claim", Json{{"access_token", inTwoHours}}, nowResponseHandlersTest + 2h},
        {"a zero lifetime goes to the claims", Json{{"expires_in", 0}, {"access_token", inTwoHours}},
         nowResponseHandlersTest + 2h},
        {"an opaque access token: the ID token's claim", Json{{"access_token", "opaque"}, {"id_token", inTwoHours}},
         nowResponseHandlersTest + 2h},
        {"nothing at all: the reading instant", Json::object(), nowResponseHandlersTest},
        {"an unreadable date: the reading instant", Json{{"expires_at", "next tuesday"}}, nowResponseHandlersTest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.body).expiresIn(), c.expected);
    }
}

TEST(TokenResponse, FieldsOfTheWrongKindAreEmptyNotFatal)
{
    const auto credentials = read(Json{{"access_token", 5},
                                       {"token_type", "Bearer"},
                                       {"refresh_token", "rt"},
                                       {"scope", Json::array()},
                                       {"id_token", nullptr}});
    EXPECT_EQ(credentials.accessToken(), QString());
    EXPECT_EQ(credentials.tokenType(), QStringLiteral("Bearer"));
    EXPECT_EQ(credentials.refreshToken(), QStringLiteral("rt"));
    EXPECT_EQ(credentials.scope(), std::nullopt);
    EXPECT_EQ(credentials.recoveryCode(), std::nullopt);
}

TEST(TokenResponse, BodiesThatAreNoObjectFailWithTheResponseError)
{
    try {
        readTokenResponse(accepted(QByteArray("[1,2]")), nowResponseHandlersTest);
        FAIL();
    } catch (const AuthenticationError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("pq.sdk.internal_error.plain"));
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("[1,2]"));
    }
    try {
        readTokenResponse(accepted(std::nullopt), nowResponseHandlersTest);
        FAIL();
    } catch (const AuthenticationError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("pq.sdk.internal_error.empty"));
    }
    const AuthenticationError upstream(ErrorInfo(Json{{"error", "invalid_grant"}}), 400);
    EXPECT_THROW(
        readTokenResponse(ResponseResult<AuthenticationError>(std::in_place_index<1>, upstream), nowResponseHandlersTest),
        AuthenticationError);
}

TEST(TokenResponse, NumericValuesAndTokenExpiry)
{
    EXPECT_EQ(numericValue(Json(12.5)), 12.5);
    EXPECT_EQ(numericValue(Json("42")), 42.0);
    EXPECT_EQ(numericValue(Json(" 42")), std::nullopt);
    EXPECT_EQ(numericValue(Json("42 ")), std::nullopt);
    EXPECT_EQ(numericValue(Json(true)), std::nullopt);
    EXPECT_EQ(numericValue(Json()), std::nullopt);

    EXPECT_EQ(jwtExpiry(tokenExpiringAt(nowSeconds)), nowResponseHandlersTest);
    EXPECT_EQ(jwtExpiry(QStringLiteral("a.b")), std::nullopt);
    // Three non-empty pieces around two dots in a row reach the reader, which refuses four parts.
    EXPECT_EQ(jwtExpiry(test::encodeJsonPart(Json::object()) + QStringLiteral("..") + tokenExpiringAt(nowSeconds)),
              std::nullopt);
    EXPECT_EQ(jwtExpiry(test::encodeJsonPart(Json{{"alg", "none"}}) + QLatin1Char('.')
                        + test::encodeJsonPart(Json{{"sub", "x"}}) + QStringLiteral(".sig")),
              std::nullopt);
}

TEST(TokenResponse, SignupAndEmptyReaders)
{
    const auto user = readSignupResponse(accepted(QByteArray(R"({"email":"a@example.com","email_verified":"yes"})")));
    EXPECT_EQ(user, (DatabaseUser{QStringLiteral("a@example.com"), std::nullopt, false}));
    EXPECT_EQ(readSignupResponse(accepted(QByteArray(R"({"email":"a@b.c","username":"ab","email_verified":true})"))),
              (DatabaseUser{QStringLiteral("a@b.c"), QStringLiteral("ab"), true}));
    EXPECT_THROW(readSignupResponse(accepted(QByteArray(R"({"username":"ab"})"))), AuthenticationError);
    EXPECT_THROW(readSignupResponse(accepted(std::nullopt)), AuthenticationError);

    EXPECT_NO_THROW(readEmptyResponse(accepted(std::nullopt, 204)));
    EXPECT_NO_THROW(readEmptyResponse(accepted(QByteArray("ignored"))));
    EXPECT_NO_THROW(readEmptyResponse(ResponseResult<AuthenticationError>(
        std::in_place_index<1>, AuthenticationError::fromDescription(std::nullopt, 201))));
    EXPECT_THROW(readEmptyResponse(ResponseResult<AuthenticationError>(
                     std::in_place_index<1>, AuthenticationError::fromDescription(QStringLiteral("no"), 500))),
                 AuthenticationError);
}
