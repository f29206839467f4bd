#include "signin/diagnostics/TraceRedaction.h"
#include "signin/errors/ClientErrors.h"
#include "signin/management/Management.h"
#include "signin/myaccount/MyAccountError.h"
#include "signin/requests/SignInTransport.h"
#include "signin/state/SignInFactories.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <functional>

using namespace vx;
using namespace vx::test;

namespace {

struct ManagementFixture {
    ScriptedHttpServer server;
    std::shared_ptr<Users> users;

    ManagementFixture()
    {
        server.setHandler([](const RecordedRequest&) { return ScriptedResponse::json(200, R"([{"id":"i1"}])"); });
        users = vx::users(QStringLiteral("mgmt-token"), server.url().toString(), makeSignInTransport());
    }
};

http::Response managementResponse(int status, std::initializer_list<http::HeaderFields::Field> headers = {})
{
    http::Response response;
    response.status = status;
    response.headerFields = http::HeaderFields(headers);
    return response;
}

} // namespace

TEST(ManagementClient, EachOperationsRequest)
{
    ManagementFixture f;
    UserPatchAttributes attributes;
    attributes.blocked(true).username(QStringLiteral("ann"), QStringLiteral("db"));
    const struct {
        const char* name;
        std::function<void()> send;
        const char* method;
        const char* path;
        std::optional<QList<QPair<QString, QString>>> query;
        Json body; // null: no body
    } cases[] = {
        {"get with fields",
         [&] {
             (void)failureOf(
                 f.users->get(QStringLiteral("u1"), {QStringLiteral("name"), QStringLiteral("email")}, false).start());
         },
         "GET", "/api/v2/users/u1",
         QList<QPair<QString, QString>>{{QStringLiteral("fields"), QStringLiteral("name,email")},
                                        {QStringLiteral("include_fields"), QStringLiteral("false")}},
         nullptr},
        {"get without fields", [&] { (void)failureOf(f.users->get(QStringLiteral("u1"), {}, true).start()); }, "GET",
         "/api/v2/users/u1", std::nullopt, nullptr},
        {"get with one empty field", [&] { (void)failureOf(f.users->get(QStringLiteral("u1"), {QString()}, true).start()); },
         "GET", "/api/v2/users/u1", std::nullopt, nullptr},
        {"update with attributes", [&] { (void)failureOf(f.users->update(QStringLiteral("u1"), attributes).start()); },
         "PATCH", "/api/v2/users/u1", std::nullopt, Json{{"blocked", true}, {"username", "ann"}, {"connection", "db"}}},
        {"update of metadata",
         [&] {
             (void)failureOf(f.users->update(QStringLiteral("u1"), Json{{"theme", "dark"}}).start());
         },
         "PATCH", "/api/v2/users/u1", std::nullopt, Json{{"user_metadata", {{"theme", "dark"}}}}},
        {"link with a token",
         [&] { (void)failureOf(f.users->link(QStringLiteral("u1"), QStringLiteral("other-token")).start()); }, "POST",
         "/api/v2/users/u1/identities", std::nullopt, Json{{"link_with", "other-token"}}},
        {"link a user without connection",
         [&] {
             (void)failureOf(
                 f.users->link(QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("github"), std::nullopt).start());
         },
         "POST", "/api/v2/users/u1/identities", std::nullopt, Json{{"user_id", "u2"}, {"provider", "github"}}},
        {"link a user with connection",
         [&] {
             (void)failureOf(
                 f.users->link(QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("github"), QStringLiteral("c1"))
                     .start());
         },
         "POST", "/api/v2/users/u1/identities", std::nullopt,
         Json{{"user_id", "u2"}, {"provider", "github"}, {"connection_id", "c1"}}},
        {"unlink",
         [&] {
             (void)failureOf(f.users->unlink(QStringLiteral("123"), QStringLiteral("github"), QStringLiteral("u1")).start());
         },
         "DELETE", "/api/v2/users/u1/identities/github/123", std::nullopt, nullptr},
        {"a space is encoded", [&] { (void)failureOf(f.users->get(QStringLiteral("a b"), {}, true).start()); }, "GET",
         "/api/v2/users/a%20b", std::nullopt, nullptr},
        {"a slash adds a segment", [&] { (void)failureOf(f.users->get(QStringLiteral("auth0|x/y"), {}, true).start()); },
         "GET", "/api/v2/users/auth0%7Cx/y", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = f.server.requests().size();
        c.send();
        ASSERT_EQ(f.server.requests().size(), before + 1);
        const RecordedRequest sent = f.server.requests().back();
        EXPECT_EQ(sent.method, QByteArray(c.method));
        EXPECT_EQ(sent.path(), QByteArray(c.path));
        EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer mgmt-token"));
        if (c.query)
            EXPECT_EQ(QUrlQuery(QString::fromUtf8(sent.query())).queryItems(QUrl::FullyDecoded), *c.query);
        else
            EXPECT_TRUE(sent.query().isEmpty()) << sent.query().constData();
        if (c.body.is_null())
            EXPECT_TRUE(sent.body.isEmpty()) << sent.body.constData();
        else
            EXPECT_EQ(Json::parse(sent.body.toStdString()), c.body);
    }

    // The attributes are copied when the request is built.
    const auto built = f.users->update(QStringLiteral("u1"), attributes);
    attributes.blocked(false);
    (void)failureOf(built.start());
    EXPECT_EQ(Json::parse(f.server.requests().back().body.toStdString())["blocked"], true);
}

TEST(ManagementClient, DotSegmentsNeverLeaveTheUser)
{
    ManagementFixture f;
    const std::function<std::exception_ptr()> attempts[] = {
        [&] {
            return failureOf(
                f.users->unlink(QStringLiteral("../../../u2"), QStringLiteral("github"), QStringLiteral("u1")).start());
        },
        [&] { return failureOf(f.users->get(QStringLiteral(".."), {}, true).start()); },
        [&] { return failureOf(f.users->get(QStringLiteral("."), {}, true).start()); },
        [&] { return failureOf(f.users->link(QStringLiteral("u1/.."), QStringLiteral("t")).start()); },
        [&] { return failureOf(f.users->unlink(QStringLiteral("1"), QStringLiteral(".."), QStringLiteral("u1")).start()); },
    };
    for (const auto& attempt : attempts) {
        const auto error = errorAs<ManagementError>(attempt());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QStringLiteral("pq.sdk.internal_error.plain"));
        EXPECT_EQ(error->statusCode(), 0);
        EXPECT_TRUE(errorAs<UnsafePathError>(error->cause()));
    }
    EXPECT_TRUE(f.server.requests().empty());
    // Dots inside a segment are an ordinary identifier.
    (void)failureOf(f.users->get(QStringLiteral("a..b"), {}, true).start());
    EXPECT_EQ(f.server.requests().back().path(), QByteArray("/api/v2/users/a..b"));
}

TEST(ManagementClient, AnswersAndErrors)
{
    ManagementFixture f;
    auto answer = [&](ScriptedResponse response) { f.server.enqueue(std::move(response)); };

    answer(ScriptedResponse::json(200, R"({"user_id":"u1"})"));
    EXPECT_EQ(resultOf(f.users->get(QStringLiteral("u1"), {}, true).start()), Json({{"user_id", "u1"}}));
    answer(ScriptedResponse::json(200, "[]"));
    EXPECT_TRUE(resultOf(f.users->unlink(QStringLiteral("1"), QStringLiteral("p"), QStringLiteral("u1")).start()).isEmpty());

    const struct {
        const char* name;
        ScriptedResponse response;
        bool list;
        QString code;
        int status;
        QString text;
    } cases[] = {
        {"an array where an object is expected", ScriptedResponse::json(200, R"([{"a":1}])"), false,
         QStringLiteral("pq.sdk.internal_error.plain"), 200, QStringLiteral(R"([{"a":1}])")},
        {"a list holding a text", ScriptedResponse::json(200, R"(["a"])"), true,
         QStringLiteral("pq.sdk.internal_error.plain"), 200, QStringLiteral(R"(["a"])")},
        {"no body", ScriptedResponse::text(204, ""), false, QStringLiteral("pq.sdk.internal_error.empty"), 204,
         QStringLiteral("Empty response body.")},
        {"no body on 201", ScriptedResponse::text(201, ""), true, QStringLiteral("pq.sdk.internal_error.empty"), 201,
         QStringLiteral("Empty response body.")},
        {"the service's error",
         ScriptedResponse::json(400, R"({"code":"invalid_body","description":"Payload validation error"})"), false,
         QStringLiteral("invalid_body"), 400, QStringLiteral("Payload validation error")},
        {"a text error", ScriptedResponse::text(502, "Bad gateway"), true, QStringLiteral("pq.sdk.internal_error.plain"),
         502, QStringLiteral("Bad gateway")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.response);
        const auto failure = c.list ? failureOf(f.users->link(QStringLiteral("u1"), QStringLiteral("t")).start())
                                    : failureOf(f.users->get(QStringLiteral("u1"), {}, true).start());
        const auto error = errorAs<ManagementError>(failure);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->statusCode(), c.status);
        EXPECT_EQ(error->localizedDescription(), c.text);
        EXPECT_EQ(error->info().values().value("statusCode", -1), c.status);
    }
}

TEST(ManagementClient, AttributesAndErrorValues)
{
    UserPatchAttributes attributes;
    attributes.emailVerified(true, QStringLiteral("a"));
    attributes.email(QStringLiteral("x@example.com"), std::nullopt, std::nullopt, QStringLiteral("b"),
                     QStringLiteral("cid"));
    // Without the flags: exactly the address, connection and client; the earlier flag is gone.
    EXPECT_EQ(attributes.dictionary(), Json({{"connection", "b"}, {"email", "x@example.com"}, {"client_id", "cid"}}));
    attributes.phoneNumber(QStringLiteral("+1"), false, true, QStringLiteral("sms"), QStringLiteral("cid"))
        .password(QStringLiteral("pw"), std::nullopt, QStringLiteral("db"));
    EXPECT_EQ(attributes.dictionary()["phone_verified"], false);
    EXPECT_EQ(attributes.dictionary()["verify_phone_number"], true);
    EXPECT_EQ(attributes.dictionary()["connection"], "db");
    EXPECT_FALSE(attributes.dictionary().contains("verify_password"));

    const ManagementError described(ErrorInfo(Json{{"code", "C"}, {"description", "D"}}), 400);
    EXPECT_EQ(described.code(), QStringLiteral("C"));
    EXPECT_EQ(described.localizedDescription(), QStringLiteral("D"));
    EXPECT_EQ(described.info().values(), Json({{"code", "C"}, {"description", "D"}, {"statusCode", 400}}));
    const ManagementError empty(ErrorInfo(Json::object()), 0);
    EXPECT_EQ(empty.code(), QStringLiteral("pq.sdk.internal_error.unknown"));
    EXPECT_TRUE(empty.localizedDescription().startsWith(QStringLiteral("Failed with unknown error: ")));
    EXPECT_TRUE(empty.localizedDescription().endsWith(QLatin1Char('.')));
    EXPECT_TRUE(described == ManagementError(ErrorInfo(Json{{"code", "C"}, {"description", "D"}, {"extra", 1}}), 400));
    EXPECT_FALSE(described == ManagementError(ErrorInfo(Json{{"code", "C"}, {"description", "D"}}), 401));

    // Factories: the domain's URL; a domain that forms no URL is refused.
    const auto made = users(QStringLiteral("t"), QStringLiteral("id.example"), makeSignInTransport());
    EXPECT_EQ(made->url(), QUrl(QStringLiteral("https://id.example/")));
    EXPECT_EQ(made->token(), QStringLiteral("t"));
    EXPECT_THROW(users(QStringLiteral("t"), QStringLiteral("https://exa mple.com/%zz"), makeSignInTransport()),
                 SignInConfigurationError);
}

TEST(MyAccountErrors, FieldsAndTexts)
{
    const struct {
        const char* name;
        Json info;
        QString code;
        QString title;
        QString text;
    } cases[] = {
        {"type before code", Json{{"type", "T"}, {"code", "C"}, {"title", "Title"}}, QStringLiteral("T"),
         QStringLiteral("Title"), QStringLiteral("Title.")},
        {"a numeric type falls back on code", Json{{"type", 5}, {"code", "C"}, {"description", "Described"}},
         QStringLiteral("C"), QStringLiteral("Described"), QStringLiteral("Described.")},
        {"title and detail", Json{{"code", "C"}, {"title", "Bad"}, {"detail", "Very bad."}}, QStringLiteral("C"),
         QStringLiteral("Bad"), QStringLiteral("Bad: Very bad.")},
        {"empty title and detail", Json{{"code", "C"}, {"title", ""}, {"detail", ""}}, QStringLiteral("C"), QString(),
         QStringLiteral(".")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MyAccountError error(ErrorInfo(c.info), 400);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.title(), c.title);
        EXPECT_EQ(error.localizedDescription(), c.text);
    }
    const MyAccountError unknown(ErrorInfo(Json::object()), 0);
    EXPECT_EQ(unknown.code(), QStringLiteral("pq.sdk.internal_error.unknown"));
    EXPECT_TRUE(unknown.localizedDescription().startsWith(QStringLiteral("Failed with unknown error: ")));
    EXPECT_FALSE(unknown.validationErrors());

    using Validation = MyAccountError::ValidationError;
    EXPECT_EQ(MyAccountError(ErrorInfo(Json{{"code", "C"}, {"validation_errors", Json::array()}}), 400).validationErrors(),
              std::make_optional(QList<Validation>{}));
    EXPECT_EQ(MyAccountError(ErrorInfo(Json{{"code", "C"},
                                            {"validation_errors", Json::array({{{"detail", "d"}, {"pointer", "/p"}},
                                                                               {{"detail", "e"}, {"pointer", ""}}})}}),
                             400)
                  .validationErrors(),
              std::make_optional(
                  QList<Validation>{{QStringLiteral("d"), QStringLiteral("/p")}, {QStringLiteral("e"), std::nullopt}}));
    EXPECT_FALSE(MyAccountError(ErrorInfo(Json{{"code", "C"}, {"validation_errors", Json::array({Json::object(), 1})}}), 400)
                     .validationErrors());

    // From responses: a DPoP challenge wins; a body's "dpop_nonce" needs the header.
    const auto challenged = MyAccountError::fromResponse(
        managementResponse(401, {{"WWW-Authenticate", R"(DPoP error="use_dpop_nonce", error_description="Nonce needed")"},
                                 {"DPoP-Nonce", "n-1"}}),
        QByteArray(R"({"type":"ignored"})"));
    EXPECT_EQ(challenged.info().values(),
              Json({{"code", "use_dpop_nonce"}, {"description", "Nonce needed"}, {"dpop_nonce", "n-1"}}));
    EXPECT_EQ(challenged.code(), QStringLiteral("use_dpop_nonce"));
    EXPECT_TRUE(DPoP::shouldRetryWithNonce(challenged, 0));
    const auto forged =
        MyAccountError::fromResponse(managementResponse(400), QByteArray(R"({"type":"t","dpop_nonce":"forged"})"));
    EXPECT_FALSE(forged.info().values().contains("dpop_nonce"));
    const auto forgedToken =
        AuthenticationError::fromResponse(managementResponse(400), QByteArray(R"({"error":"e","dpop_nonce":"forged"})"));
    EXPECT_FALSE(forgedToken.info().values().contains("dpop_nonce"));
    const auto kept = AuthenticationError::fromResponse(managementResponse(400, {{"DPoP-Nonce", "real"}}),
                                                        QByteArray(R"({"error":"e","dpop_nonce":"forged"})"));
    EXPECT_EQ(kept.info().values()["dpop_nonce"], "real");
    // Zero bytes are no body.
    EXPECT_EQ(MyAccountError::fromResponse(managementResponse(500), QByteArray()).code(),
              QStringLiteral("pq.sdk.internal_error.empty"));
    const auto text = MyAccountError::fromResponse(managementResponse(502), QByteArray("Bad gateway"));
    EXPECT_EQ(text.code(), QStringLiteral("pq.sdk.internal_error.plain"));
    EXPECT_EQ(text.localizedDescription(), QStringLiteral("Bad gateway."));
    // Each type reads its own code for the retry.
    const ManagementError managed(ErrorInfo(Json{{"error", "use_dpop_nonce"}, {"code", "other"}}), 400);
    EXPECT_FALSE(DPoP::shouldRetryWithNonce(managed, 0));
    EXPECT_TRUE(DPoP::shouldRetryWithNonce(ManagementError(ErrorInfo(Json{{"code", "use_dpop_nonce"}}), 400), 0));

    EXPECT_TRUE(MyAccountError(ErrorInfo(Json{{"code", "C"}, {"title", "T"}, {"x", 1}}), 400)
                == MyAccountError(ErrorInfo(Json{{"code", "C"}, {"title", "T"}}), 400));
    EXPECT_FALSE(MyAccountError(ErrorInfo(Json{{"code", "C"}}), 400) == MyAccountError(ErrorInfo(Json{{"code", "C"}}), 401));
}

TEST(TraceRedaction, AccountSecretsAreRedacted)
{
    const QString body = trace::redactBody(QStringLiteral(
        R"({"otp_code":"123456","auth_session":"s","link_with":"t","barcode_uri":"otpauth://x","manual_input_code":"m","name":"kept"})"));
    for (const char* secret : {"123456", "\"s\"", "\"t\"", "otpauth", "\"m\""})
        EXPECT_FALSE(body.contains(QString::fromLatin1(secret))) << secret;
    EXPECT_TRUE(body.contains(QStringLiteral("kept")));
}
