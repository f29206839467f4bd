#include "signin/requests/Endpoints.h"
#include "signin/requests/OAuthParameters.h"
#include "signin/requests/Request.h"
#include "signin/requests/SignInTransport.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <atomic>

using namespace vx;
using namespace vx::test;

namespace {

// A handler that hands back what was accepted, and rethrows errors.
ResponseValue passThrough(ResponseResult<AuthenticationError> result)
{
    if (auto* error = std::get_if<AuthenticationError>(&result))
        throw *error;
    return std::get<ResponseValue>(result);
}

Request<ResponseValue> request(const QUrl& url, const QString& method, Json parameters = Json::object(),
                               Request<ResponseValue>::Headers headers = {}, Telemetry telemetry = {})
{
    return Request<ResponseValue>(makeSignInTransport(), url, method, passThrough, std::move(parameters), std::move(headers),
                                  nullptr, std::move(telemetry));
}

// A port on which nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

class RecordingDPoP final : public DPoP {
public:
    bool needsProof(const QUrl&, const Json& parameters) const override
    {
        if (failNeedsProof)
            throw Error(QStringLiteral("no key store"));
        return parameters.contains("grant_type");
    }
    QString attachProof(const PreparedRequest& prepared) const override
    {
        ++proofs;
        return QStringLiteral("proof-%1-for-%2").arg(proofs.load()).arg(QString::fromLatin1(prepared.request.method));
    }
    QString jwkThumbprint() const override { return QStringLiteral("thumbprint"); }
    bool failNeedsProof = false;
    mutable std::atomic<int> proofs{0};
};

} // namespace

TEST(Request, GetParametersBecomeQueryItemsAfterTheURLsOwn)
{
    for (const QString& method : {QStringLiteral("GET"), QStringLiteral("get")}) {
        ScriptedHttpServer server;
        server.enqueue(ScriptedResponse::json(200, "{}"));
        resultOf(request(server.url(QStringLiteral("/keys?x=y")), method, Json{{"a", 1}, {"b", "c d&e+f"}}).start());
        const auto sent = server.requests().at(0);
        EXPECT_EQ(sent.query(), QByteArray("x=y&a=1&b=c%20d%26e%2Bf"));
        EXPECT_TRUE(sent.body.isEmpty());
        EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    }
}

TEST(Request, OtherMethodsSendParametersAsAJsonBody)
{
    ScriptedHttpServer server;
    server.enqueue(ScriptedResponse::json(200, "{}"));
    resultOf(request(server.url(QStringLiteral("/token?x=y")), QStringLiteral("POST"), Json{{"a", 1}}).start());
    const auto sent = server.requests().at(0);
    EXPECT_EQ(sent.method, QByteArray("POST"));
    EXPECT_EQ(sent.query(), QByteArray("x=y"));
    EXPECT_EQ(Json::parse(sent.body.toStdString()), Json({{"a", 1}}));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
}

TEST(Request, EmptyParametersSendNeitherBodyNorQueryButTheContentType)
{
    ScriptedHttpServer server;
    server.enqueue(ScriptedResponse::json(200, "{}"));
    resultOf(request(server.url(QStringLiteral("/empty")), QStringLiteral("POST")).start());
    const auto sent = server.requests().at(0);
    EXPECT_TRUE(sent.body.isEmpty());
    EXPECT_TRUE(sent.query().isEmpty());
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
}

TEST(Request, CustomHeadersAndTheClientInformationHeader)
{
    ScriptedHttpServer server;
    server.setHandler([](const RecordedRequest&) { return ScriptedResponse::json(200, "{}"); });
    const Request<ResponseValue>::Headers headers = {{QStringLiteral("Content-Type"), QStringLiteral("text/plain")},
                                                     {QStringLiteral("Pelorin-Client"), QStringLiteral("forged")},
                                                     {QStringLiteral("X-Extra"), QStringLiteral("1")}};
    resultOf(request(server.url(), QStringLiteral("POST"), Json{{"a", 1}}, headers).start());
    Telemetry enabled;
    enabled.enabled = true;
    resultOf(request(server.url(), QStringLiteral("POST"), Json{{"a", 1}}, headers, enabled).start());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("text/plain"));
    EXPECT_EQ(requests[0].header("X-Extra"), QByteArray("1"));
    // Disabled telemetry removes the header even when the caller set one.
    EXPECT_FALSE(requests[0].hasHeader("Pelorin-Client"));
    EXPECT_EQ(requests[1].header("Pelorin-Client"), enabled.info->toUtf8());
}

TEST(Request, StatusesAreClassifiedByOneSetOfRules)
{
    struct Case {
        int status;
        QByteArray body;
        bool accepted;
        std::optional<QByteArray> data; // accepted: the data handed on
        const char* code;               // failed: the error's code
    };
    const Case cases[] = {
        {200, "", true, std::nullopt, nullptr},
        {204, "", true, std::nullopt, nullptr},
        {200, R"({"a":1})", true, QByteArray(R"({"a":1})"), nullptr},
        {201, "", false, std::nullopt, "pq.sdk.internal_error.empty"},
        {202, "accepted", true, QByteArray("accepted"), nullptr},
        {300, "many", true, QByteArray("many"), nullptr},
        {301, R"({"error":"moved"})", false, std::nullopt, "moved"},
        {400, R"({"error":"invalid_request"})", false, std::nullopt, "invalid_request"},
        {500, "broken", false, std::nullopt, "pq.sdk.internal_error.plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedHttpServer server;
        auto response = ScriptedResponse::json(c.status, c.body);
        if (c.status == 301)
            response.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elsewhere-not-followed")));
        server.enqueue(response);
        server.enqueue(ScriptedResponse::json(404, R"({"error":"followed"})"));
        std::optional<ResponseValue> value;
        std::exception_ptr failure;
        try {
            value = resultOf(request(server.url(QStringLiteral("/status")), QStringLiteral("GET")).start());
        } catch (...) {
            failure = std::current_exception();
        }
        if (c.accepted) {
            ASSERT_TRUE(value);
            EXPECT_EQ(value->value.status, c.status);
            EXPECT_EQ(value->data, c.data);
        } else {
            const auto error = errorAs<AuthenticationError>(failure);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), QString::fromLatin1(c.code));
            EXPECT_EQ(error->statusCode(), c.status);
        }
    }
}

TEST(Request, StatusesOutsideTheAcceptedRangeBelowIt)
{
    // Qt does not deliver 1xx answers as final responses, so the lower edge is checked on
    // the classification itself.
    request_detail::Exchange exchange;
    exchange.response = http::Response{199, {}};
    exchange.body = "x";
    EXPECT_EQ(request_detail::evaluateResponse(exchange).kind, request_detail::ExchangeOutcome::Kind::errorResponse);
    exchange.response->status = 300;
    EXPECT_EQ(request_detail::evaluateResponse(exchange).kind, request_detail::ExchangeOutcome::Kind::accepted);
    request_detail::Exchange nothing;
    const auto error = Request<ResponseValue>::errorFor(request_detail::evaluateResponse(nothing));
    EXPECT_EQ(error.code(), QStringLiteral("pq.sdk.internal_error.empty"));
    EXPECT_EQ(error.statusCode(), 0);
}

TEST(Request, UseDPoPNonceIsRetriedOnceAndOnlyOnce)
{
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedResponse::json(400, R"({"error":"use_dpop_nonce"})"));
        server.enqueue(ScriptedResponse::json(200, R"({"ok":true})"));
        const auto value = resultOf(request(server.url(), QStringLiteral("POST"), Json{{"a", 1}}).start());
        EXPECT_EQ(value.data, QByteArray(R"({"ok":true})"));
        ASSERT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(server.requests()[1].body, server.requests()[0].body);
    }
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedResponse::json(400, R"({"error":"use_dpop_nonce"})"));
        server.enqueue(ScriptedResponse::json(400, R"({"error":"use_dpop_nonce"})"));
        server.enqueue(ScriptedResponse::json(200, "{}"));
        const auto error = errorAs<AuthenticationError>(failureOf(request(server.url(), QStringLiteral("POST")).start()));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isDPoPNonceRequired());
        EXPECT_EQ(server.requests().size(), 2u);
    }
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedResponse::json(400, R"({"error":"invalid_grant"})"));
        server.enqueue(ScriptedResponse::json(200, "{}"));
        EXPECT_NE(failureOf(request(server.url(), QStringLiteral("POST")).start()), nullptr);
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(Request, EveryResponseLeavesItsDPoPNonce)
{
    ScriptedHttpServer server;
    auto response = ScriptedResponse::json(401, R"({"error":"x"})");
    response.headers.append(qMakePair(QByteArray("DPoP-Nonce"), QByteArray("nonce-from-error")));
    server.enqueue(response);
    failureOf(request(server.url(), QStringLiteral("GET")).start());
    EXPECT_EQ(DPoP::nonce(), QStringLiteral("nonce-from-error"));
}

TEST(Request, ProofsAreAttachedOnlyWithDPoPAndFailuresStopTheRequest)
{
    ScriptedHttpServer server;
    server.setHandler([](const RecordedRequest& r) {
        static int calls = 0;
        return ++calls == 1 ? ScriptedResponse::json(400, R"({"error":"use_dpop_nonce"})")
                            : ScriptedResponse::json(200, r.header("DPoP"));
    });
    auto dpop = std::make_shared<RecordingDPoP>();
    const Request<ResponseValue> proved(makeSignInTransport(), server.url(), QStringLiteral("POST"), passThrough,
                                        Json{{"grant_type", "authorization_code"}}, {}, nullptr, {}, dpop);
    const auto value = resultOf(proved.start());
    // The retry carries a fresh proof.
    EXPECT_EQ(server.requests().at(0).header("DPoP"), QByteArray("proof-1-for-POST"));
    EXPECT_EQ(value.data, QByteArray("proof-2-for-POST"));

    dpop->failNeedsProof = true;
    const auto error = errorAs<AuthenticationError>(failureOf(proved.start()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("pq.sdk.internal_error.plain"));
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Unable to complete the operation. CAUSE: no key store."));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(Request, TransportFailuresCarryTheirCause)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/token").arg(closedPort()));
    const auto error = errorAs<AuthenticationError>(failureOf(request(url, QStringLiteral("POST")).start()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("pq.sdk.internal_error.plain"));
    EXPECT_EQ(error->statusCode(), 0);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Unable to complete the operation. CAUSE: ")));
    EXPECT_TRUE(error->isNetworkError());
}

TEST(Request, ASilentServerTimesOutAfterAMinute)
{
    ScriptedHttpServer server;
    auto slow = ScriptedResponse::json(200, "{}");
    slow.headDelayMs = 30000;
    server.enqueue(slow);
    VirtualScheduler clock;
    const Request<ResponseValue> timed(makeSignInTransport(&clock, &Executor::main()), server.url(), QStringLiteral("GET"),
                                       passThrough);
    auto sending = timed.start();
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(signInIdleTimeout - std::chrono::seconds(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sending.isReady());
    clock.advance(std::chrono::seconds(1));
    const auto error = errorAs<AuthenticationError>(failureOf(std::move(sending)));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isNetworkError());
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Unable to complete the operation. CAUSE: The request timed out."));
}

TEST(Request, ParametersThatCannotBeSerialisedFailWithoutBeingSent)
{
    ScriptedHttpServer server;
    server.setHandler([](const RecordedRequest&) { return ScriptedResponse::json(200, "{}"); });
    const auto error = errorAs<AuthenticationError>(
        failureOf(request(server.url(), QStringLiteral("POST"), Json{{"code", std::string("\xff\xfe")}}).start()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("pq.sdk.internal_error.plain"));
    EXPECT_EQ(error->statusCode(), 0);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("could not be serialised")));
    EXPECT_TRUE(server.requests().empty());
}

TEST(Request, PlainHttpGoesOnlyToLoopbackHosts)
{
    for (const char* url : {"http://auth.example.com/token", "ftp://127.0.0.1/token", "http://10.0.0.1/token"}) {
        SCOPED_TRACE(url);
        const auto error =
            errorAs<AuthenticationError>(failureOf(request(QUrl(QString::fromLatin1(url)), QStringLiteral("POST")).start()));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QStringLiteral("pq.sdk.internal_error.plain"));
        EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("without TLS")));
    }
    EXPECT_TRUE(isAllowedSignInTransport(QUrl(QStringLiteral("https://auth.example.com/"))));
    EXPECT_TRUE(isAllowedSignInTransport(QUrl(QStringLiteral("http://127.0.0.1:8080/"))));
    EXPECT_TRUE(isAllowedSignInTransport(QUrl(QStringLiteral("http://localhost/"))));
    EXPECT_TRUE(isAllowedSignInTransport(QUrl(QStringLiteral("http://[::1]:99/"))));
}

TEST(Request, BuildersReturnChangedCopies)
{
    const auto original = request(QUrl(QStringLiteral("https://a.example/")), QStringLiteral("POST"),
                                  Json{{"client_id", "c1"}, {"scope", "profile"}},
                                  {{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("2")}});
    const auto merged = original.parameters(Json{{"client_id", "c2"}, {"extra", true}});
    EXPECT_EQ(merged.parameters(), Json({{"client_id", "c2"}, {"scope", "openid profile"}, {"extra", true}}));
    EXPECT_EQ(original.parameters().at("client_id"), "c1");
    EXPECT_EQ(merged.url(), original.url());

    EXPECT_FALSE(original.parameters(Json{{"scope", 5}}).parameters().contains("scope"));
    EXPECT_EQ(original.parameters(Json{{"scope", "email openid"}}).parameters().at("scope"), "email openid");

    const auto headed =
        original.headers({{QStringLiteral("B"), QStringLiteral("3")}, {QStringLiteral("C"), QStringLiteral("4")}});
    EXPECT_EQ(headed.headers().value(QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(headed.headers().value(QStringLiteral("B")), QStringLiteral("3"));
    EXPECT_EQ(headed.headers().value(QStringLiteral("C")), QStringLiteral("4"));
    EXPECT_EQ(original.headers().value(QStringLiteral("B")), QStringLiteral("2"));
}

TEST(Scopes, OpenIDIsEnsuredAsAWholeWord)
{
    const std::pair<const char*, const char*> cases[] = {
        {"openid", "openid"},
        {"profile openid", "profile openid"},
        {"openid  email", "openid  email"},
        {"openidx profile", "openid openidx profile"},
        {"profile", "openid profile"},
        {"", "openid "},
        {"OpenID", "openid OpenID"},
    };
    for (const auto& [scope, expected] : cases)
        EXPECT_EQ(ensureOpenIDScope(QString::fromUtf8(scope)), QString::fromUtf8(expected)) << scope;
    EXPECT_EQ(ensureOpenIDScope(std::nullopt), std::nullopt);
}

TEST(DomainURL, MakesAnAbsoluteURLEndingInASlash)
{
    const std::pair<const char*, const char*> cases[] = {
        {"auth.example.com", "https://auth.example.com/"},
        {"https://auth.example.com", "https://auth.example.com/"},
        {"https://auth.example.com/", "https://auth.example.com/"},
        {"http://127.0.0.1:8788", "http://127.0.0.1:8788/"},
        {"http://localhost:8788/", "http://localhost:8788/"},
    };
    for (const auto& [domain, expected] : cases)
        EXPECT_EQ(makeDomainURL(QString::fromUtf8(domain)), QUrl(QString::fromUtf8(expected))) << domain;
    // A plain-http domain that is not a loopback host gets "https://" in front like any other.
    const auto remote = makeDomainURL(QStringLiteral("http://auth.example.com"));
    if (remote) {
        EXPECT_EQ(remote->scheme(), QStringLiteral("https"));
    }
}

TEST(Telemetry, IsDisabledAndEncodesTheClientInformation)
{
    Telemetry telemetry;
    EXPECT_FALSE(telemetry.enabled);
    ASSERT_TRUE(telemetry.info);
    EXPECT_FALSE(telemetry.info->contains(QLatin1Char('=')));
    const auto bytes = QByteArray::fromBase64(telemetry.info->toLatin1(), QByteArray::Base64UrlEncoding);
    const Json info = Json::parse(bytes.toStdString());
    EXPECT_EQ(info.size(), 3u);
    EXPECT_EQ(info.at("name"), Telemetry::libraryName);
    EXPECT_EQ(info.at("version"), Telemetry::libraryVersion);
    EXPECT_TRUE(info.at("env").is_object());

    const QList<QPair<QString, QString>> items = {{QStringLiteral("a"), QStringLiteral("b")}};
    EXPECT_EQ(telemetry.queryItems(items), items);
    telemetry.enabled = true;
    EXPECT_EQ(telemetry.queryItems(items).last(), qMakePair(QStringLiteral("pelorinClient"), *telemetry.info));

    telemetry.wrapped(QStringLiteral("Wrapper"), QStringLiteral("9.9"));
    const Json wrapped =
        Json::parse(QByteArray::fromBase64(telemetry.info->toLatin1(), QByteArray::Base64UrlEncoding).toStdString());
    EXPECT_EQ(wrapped.at("name"), "Wrapper");
    EXPECT_EQ(wrapped.at("version"), "9.9");
    EXPECT_EQ(wrapped.at("env").at("core"), Telemetry::libraryVersion);
}
