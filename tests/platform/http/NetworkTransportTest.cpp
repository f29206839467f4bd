#include "platform/http/linux/NetworkTransport.h"

#include "platform/http/TransportError.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/VirtualScheduler.h"

#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QTcpServer>

using namespace vx;
using namespace vx::http;
using vx::test::ScriptedHttpServer;
using vx::test::ScriptedResponse;

namespace {

QUrl baseOf(const ScriptedHttpServer& server)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
}

template <typename T>
QString failureText(QCoro::Task<T> task)
{
    try {
        vx::test::resultOf(std::move(task));
    } catch (const Error& error) {
        return error.localizedDescription();
    }
    return QStringLiteral("no failure");
}

} // namespace

TEST(NetworkTransport, SendsTheRequestAsGivenAndReturnsTheAnswer)
{
    ScriptedHttpServer server;
    server.enqueue(ScriptedResponse::json(201, R"({"url":"https://files/x"})"));
    NetworkTransport transport;

    Request request{"PUT", "/desktop/v1/upload/r%C3%A9sum%C3%A9.pdf?x=1", {}};
    request.headerFields.append("Accept", "application/json");
    request.headerFields.append("Content-Type", "application/octet-stream");
    request.headerFields.append("Content-Length", "4");
    request.headerFields.append("Authorization", "Bearer t");
    const ResponseWithBody received = vx::test::resultOf(
        transport.send(request, Body::fromBytes("\x01\x02\x03\x04"), baseOf(server), QStringLiteral("v1.upload")));

    EXPECT_EQ(received.response.status, 201);
    EXPECT_EQ(received.response.headerFields.value("content-type"), QByteArray("application/json"));
    ASSERT_TRUE(received.body.has_value());
    EXPECT_EQ(vx::test::resultOf(received.body->collect()), QByteArray(R"({"url":"https://files/x"})"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, QByteArray("PUT"));
    EXPECT_EQ(requests[0].target, QByteArray("/desktop/v1/upload/r%C3%A9sum%C3%A9.pdf?x=1"));
    EXPECT_EQ(requests[0].header("Authorization"), QByteArray("Bearer t"));
    EXPECT_EQ(requests[0].header("Content-Length"), QByteArray("4"));
    EXPECT_EQ(requests[0].body, QByteArray("\x01\x02\x03\x04"));
}

TEST(NetworkTransport, KeepsTheEscapesOfThePathAndRefusesDotSegments)
{
    ScriptedHttpServer server;
    NetworkTransport transport;
    for (const QByteArray& path :
         {QByteArray("/desktop/v1/conversations/a%20b%2Fc"), QByteArray("/desktop/v1/conversations/%7B%7D"),
          QByteArray("/desktop/v1/conversations/a..b/rename")}) {
        vx::test::resultOf(transport.send(Request{"GET", path, {}}, std::nullopt, baseOf(server), QStringLiteral("op")));
        EXPECT_EQ(server.requests().back().target, path);
    }
    // The network layer would turn these into other paths: nothing is sent.
    for (const QByteArray& path : {QByteArray("/desktop/v1/conversations/../x"), QByteArray("/desktop/v1/upload/."),
                                   QByteArray("/desktop/v1/conversations/%2E%2E/rename")}) {
        EXPECT_EQ(
            failureText(transport.send(Request{"DELETE", path, {}}, std::nullopt, baseOf(server), QStringLiteral("op"))),
            QStringLiteral("unsupported URL: the path has a \".\" or \"..\" segment"));
    }
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(NetworkTransport::requestURL(QUrl(QStringLiteral("https://api.example.com/base/")), "/desktop/v1/x"),
              QUrl(QStringLiteral("https://api.example.com/base/desktop/v1/x")));
}

TEST(NetworkTransport, ClientAndServerErrorsAreAnswers)
{
    ScriptedHttpServer server;
    for (int status : {400, 401, 404, 409, 424, 429, 500, 503})
        server.enqueue(ScriptedResponse::json(status, "\"CODE\""));
    NetworkTransport transport;
    for (int status : {400, 401, 404, 409, 424, 429, 500, 503}) {
        const ResponseWithBody received = vx::test::resultOf(
            transport.send(Request{"POST", "/x", {}}, std::nullopt, baseOf(server), QStringLiteral("op")));
        EXPECT_EQ(received.response.status, status);
        EXPECT_EQ(vx::test::resultOf(received.body->collect()), QByteArray("\"CODE\"")) << status;
    }
}

TEST(NetworkTransport, ReadsAnEventStreamWhileItArrives)
{
    ScriptedHttpServer server;
    server.enqueue(ScriptedResponse::eventStream(
        {{0, "data: {\"type\":\"start\"}\n\n"}, {400, "data: {\"type\":\"text-delta\",\"delta\":\"Hi\"}\n"}, {400, "\n"}}));
    NetworkTransport transport;
    const ResponseWithBody received = vx::test::resultOf(
        transport.send(Request{"POST", "/send", {}}, Body::fromBytes("{}"), baseOf(server), QStringLiteral("op")));
    ASSERT_EQ(received.response.status, 200);

    // The body arrives piece by piece, not all at once after the server finished.
    std::vector<QByteArray> pieces;
    vx::test::resultOf([&]() -> QCoro::Task<void> {
        while (auto piece = co_await received.body->next())
            pieces.push_back(*piece);
    }());
    ASSERT_GE(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], QByteArray("data: {\"type\":\"start\"}\n\n"));
}

TEST(NetworkTransport, FailsWhenNoServerListens)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    NetworkTransport transport;
    try {
        vx::test::resultOf(transport.send(Request{"GET", "/x", {}}, std::nullopt,
                                          QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("op")));
        ADD_FAILURE();
    } catch (const TransportError& error) {
        EXPECT_EQ(error.code(), TransportError::Code::cannotConnect);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    EXPECT_EQ(failureText(transport.send(Request{"GET", "/x", {}}, std::nullopt, QUrl(), QStringLiteral("op"))),
              QStringLiteral("unsupported URL"));
}

TEST(NetworkTransport, TimesOutWhenTheHeadDoesNotComeInVirtualTime)
{
    ScriptedHttpServer server;
    auto slow = ScriptedResponse::json(200, "{}");
    slow.headDelayMs = 30000;
    server.enqueue(slow);
    vx::test::VirtualScheduler clock;
    NetworkTransport transport(NetworkTransport::Options{std::chrono::seconds(60), &clock, &Executor::main()});

    bool done = false;
    QString failure;
    // The closure must outlive the suspended coroutine.
    auto sendingWork = [&]() -> QCoro::Task<void> {
        try {
            Request request{"GET", "/x", {}};
            co_await transport.send(std::move(request), std::nullopt, baseOf(server), QStringLiteral("op"));
        } catch (const TransportError& error) {
            failure = error.localizedDescription();
        }
        done = true;
    };
    auto sending = sendingWork();
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(std::chrono::seconds(59));
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advance(std::chrono::seconds(1));
    vx::test::resultOf(std::move(sending));
    EXPECT_EQ(failure, QStringLiteral("The request timed out."));
}

TEST(NetworkTransport, DroppingTheBodyStopsTheTransfer)
{
    ScriptedHttpServer server;
    server.enqueue(ScriptedResponse::eventStream({{0, "data: 1\n\n"}, {20000, "data: 2\n\n"}}));
    server.enqueue(ScriptedResponse::json(200, "{}"));
    NetworkTransport transport;
    {
        const ResponseWithBody received =
            vx::test::resultOf(transport.send(Request{"GET", "/a", {}}, std::nullopt, baseOf(server), QStringLiteral("op")));
        EXPECT_EQ(received.response.status, 200);
    }
    // The next request is answered at once (on another connection: the first one was given up).
    const ResponseWithBody next =
        vx::test::resultOf(transport.send(Request{"GET", "/b", {}}, std::nullopt, baseOf(server), QStringLiteral("op")));
    EXPECT_EQ(vx::test::resultOf(next.body->collect()), QByteArray("{}"));
}

TEST(NetworkTransport, FollowsRedirectsOnlyWithinTheOrigin)
{
    ScriptedHttpServer server;
    ScriptedHttpServer elsewhere;
    const QByteArray sameOrigin = server.url(QStringLiteral("/moved")).toEncoded();
    const QByteArray otherOrigin = elsewhere.url(QStringLiteral("/steal")).toEncoded();
    // Answers by path: Qt may send a redirected request more than once.
    server.setHandler([sameOrigin, otherOrigin](const vx::test::RecordedRequest& request) {
        if (request.path() == "/moved")
            return ScriptedResponse::json(200, "{}");
        ScriptedResponse redirect = ScriptedResponse::text(request.path() == "/start" ? 307 : 302, "");
        redirect.headers.append({"Location", request.path() == "/start" ? sameOrigin : otherOrigin});
        return redirect;
    });
    NetworkTransport transport;
    const ResponseWithBody moved = vx::test::resultOf(transport.send(
        Request{"GET", "/start", {{"Authorization", "Bearer secret"}}}, std::nullopt, baseOf(server), QStringLiteral("op")));
    EXPECT_EQ(moved.response.status, 200);
    EXPECT_EQ(server.requests().back().path(), QByteArray("/moved"));

    // Another origin (another port): not followed, so the token never goes there; the
    // redirect itself is the answer.
    const ResponseWithBody notFollowed = vx::test::resultOf(transport.send(
        Request{"GET", "/away", {{"Authorization", "Bearer secret"}}}, std::nullopt, baseOf(server), QStringLiteral("op")));
    EXPECT_EQ(notFollowed.response.status, 302);
    EXPECT_EQ(notFollowed.response.headerFields.value("Location"), otherOrigin);
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_EQ(elsewhere.connectionCount(), 0);
}

TEST(NetworkTransport, LeavesRedirectsAsAnswersWhenToldNotToFollow)
{
    ScriptedHttpServer server;
    const QByteArray sameOrigin = server.url(QStringLiteral("/moved")).toEncoded();
    server.setHandler([sameOrigin](const vx::test::RecordedRequest& request) {
        if (request.path() == "/moved")
            return ScriptedResponse::json(200, R"({"followed":true})");
        ScriptedResponse redirect = ScriptedResponse::text(request.path() == "/post" ? 307 : 301, "moved");
        redirect.headers.append({"Location", sameOrigin});
        return redirect;
    });
    NetworkTransport::Options options;
    options.followsRedirects = false;
    NetworkTransport transport(options);

    // Even within the origin, for a GET and for a POST whose body would be sent again.
    for (const QByteArray& method : {QByteArray("GET"), QByteArray("POST")}) {
        SCOPED_TRACE(method.toStdString());
        const QByteArray path = method == "GET" ? "/get" : "/post";
        std::optional<Body> body;
        if (method == "POST")
            body = Body::fromBytes(R"({"code":"c1"})");
        const ResponseWithBody answer = vx::test::resultOf(
            transport.send(Request{method, path, {}}, std::move(body), baseOf(server), QStringLiteral("op")));
        EXPECT_EQ(answer.response.status, method == "GET" ? 301 : 307);
        EXPECT_EQ(answer.response.headerFields.value("Location"), sameOrigin);
        ASSERT_TRUE(answer.body);
        EXPECT_EQ(vx::test::resultOf(answer.body->collect()), QByteArray("moved"));
    }
    for (const auto& request : server.requests())
        EXPECT_NE(request.path(), QByteArray("/moved"));
    EXPECT_EQ(server.requests().size(), 2u);
}
