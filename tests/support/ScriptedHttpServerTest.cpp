#include "tests/support/ScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <mutex>
#include <vector>

using namespace vx::test;

namespace {

QNetworkReply* finish(QNetworkReply* reply)
{
    return QCoro::waitFor([reply]() -> QCoro::Task<QNetworkReply*> { co_return co_await reply; }());
}

} // namespace

TEST(ScriptedHttpServer, RecordsRequestsAndAnswersFromTheScriptInOrder)
{
    ScriptedHttpServer server;
    server.enqueue(ScriptedResponse::json(201, R"({"id":"c1"})"));
    server.enqueue(ScriptedResponse::text(424, "update"));

    QNetworkAccessManager network;
    QNetworkRequest request(server.url(QStringLiteral("/desktop/v1/conversations?limit=5")));
    request.setRawHeader("X-Installation-Id", "ins_1");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    std::unique_ptr<QNetworkReply> first(finish(network.post(request, QByteArray(R"({"a":1})"))));
    std::unique_ptr<QNetworkReply> second(finish(network.get(request)));
    std::unique_ptr<QNetworkReply> third(finish(network.get(request)));

    EXPECT_EQ(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    EXPECT_EQ(first->readAll(), QByteArray(R"({"id":"c1"})"));
    EXPECT_EQ(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 424);
    EXPECT_EQ(third->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, QByteArray("POST"));
    EXPECT_EQ(requests[0].path(), QByteArray("/desktop/v1/conversations"));
    EXPECT_EQ(requests[0].query(), QByteArray("limit=5"));
    EXPECT_EQ(requests[0].header("x-installation-id"), QByteArray("ins_1"));
    EXPECT_EQ(requests[0].body, QByteArray(R"({"a":1})"));
    EXPECT_TRUE(requests[0].raw.startsWith("POST /desktop/v1/conversations?limit=5 HTTP/1.1\r\n"));
    EXPECT_EQ(requests[1].method, QByteArray("GET"));
}

TEST(ScriptedHttpServer, StreamsAChunkedBodyPieceByPiece)
{
    ScriptedHttpServer server;
    // The gap is wide so that a busy machine still reads the first piece on its own.
    server.enqueue(ScriptedResponse::eventStream({{0, "data: 1\n\n"}, {1500, "data: 2\n\n"}}));

    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(server.url(QStringLiteral("/stream"))));
    std::vector<QByteArray> arrivals;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        while (!reply->isFinished()) {
            co_await qCoro(reply).waitForReadyRead(5000);
            const QByteArray bytes = reply->readAll();
            if (!bytes.isEmpty())
                arrivals.push_back(bytes);
        }
    }());
    ASSERT_GE(arrivals.size(), 2u); // the first piece was readable before the second was sent
    EXPECT_EQ(arrivals.front(), QByteArray("data: 1\n\n"));
    QByteArray all;
    for (const auto& piece : arrivals)
        all += piece;
    EXPECT_EQ(all, QByteArray("data: 1\n\ndata: 2\n\n"));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    delete reply;
}

TEST(ScriptedHttpServer, CanDropTheConnectionMidStream)
{
    ScriptedHttpServer server;
    auto response = ScriptedResponse::eventStream({{0, "data: partial\n\n"}});
    response.closeMidStream = true;
    server.enqueue(response);

    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(finish(network.get(QNetworkRequest(server.url()))));
    // The client sees the stream end after the partial piece (whether Qt calls it an error
    // varies). When the close is handled before the answer's bytes, Qt queues the request
    // again and then reads the answer after all; the second answer never reaches this reply.
    EXPECT_TRUE(reply->isFinished());
    EXPECT_TRUE(QByteArray("data: partial\n\n").startsWith(reply->readAll()));
    EXPECT_FALSE(server.requests().empty());
}

TEST(ScriptedHttpServer, HandlerAnswersWhatTheQueueDoesNot)
{
    ScriptedHttpServer server;
    server.setHandler([](const RecordedRequest& request) { return ScriptedResponse::text(200, "echo " + request.path()); });
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(finish(network.get(QNetworkRequest(server.url(QStringLiteral("/x"))))));
    EXPECT_EQ(reply->readAll(), QByteArray("echo /x"));
    EXPECT_TRUE(server.waitForRequests(1));
}

TEST(ScriptedHttpServer, ALiveBodyIsWrittenWhenItsProducerWritesAndTheConnectionGoesOn)
{
    ScriptedHttpServer server;
    std::shared_ptr<LiveBody> live;
    std::mutex mutex;
    server.setHandler([&](const RecordedRequest& request) {
        if (request.path() != "/live")
            return ScriptedResponse::text(200, "next");
        ScriptedResponse response = ScriptedResponse::eventStream({});
        response.live = [&](std::shared_ptr<LiveBody> body) {
            body->write("data: 1\n\n");
            std::lock_guard lock(mutex);
            live = std::move(body);
        };
        return response;
    });
    server.setRecording(false);

    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(server.url(QStringLiteral("/live"))));
    QByteArray arrived;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        while (!arrived.contains("data: 1\n\n")) {
            co_await qCoro(reply).waitForReadyRead(5000);
            arrived += reply->readAll();
        }
    }());
    EXPECT_FALSE(reply->isFinished()); // the producer has not finished the body
    {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(live);
        EXPECT_TRUE(live->isOpen());
        // The producer runs on the server's thread.
        QMetaObject::invokeMethod(live->context(), [body = live] {
            body->write("data: 2\n\n");
            body->finish();
            EXPECT_FALSE(body->isOpen());
        });
    }
    finish(reply);
    arrived += reply->readAll();
    EXPECT_EQ(arrived, QByteArray("data: 1\n\ndata: 2\n\n"));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    delete reply;
    // The same connection takes the next request; nothing was recorded.
    std::unique_ptr<QNetworkReply> next(finish(network.get(QNetworkRequest(server.url(QStringLiteral("/after"))))));
    EXPECT_EQ(next->readAll(), QByteArray("next"));
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST(ScriptedHttpServer, ListensOnAGivenPortOrReportsItTaken)
{
    quint16 port = 0;
    {
        ScriptedHttpServer first;
        port = first.port();
        ASSERT_NE(port, 0);
        ScriptedHttpServer second(port);
        EXPECT_EQ(second.port(), 0);
    }
    ScriptedHttpServer again(port);
    EXPECT_EQ(again.port(), port);
}
