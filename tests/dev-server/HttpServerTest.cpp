// The development server's HTTP layer with short limits: silent and slow clients are let go,
// a full server makes room, answers follow requests in order on one connection, and a live
// answer is not cut for the silence of its client.
#include "dev-server/server/HttpServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace vx::devserver;

namespace {

HttpLimits shortLimits()
{
    HttpLimits limits;
    limits.idleTimeoutMs = 500;
    limits.requestTimeoutMs = 1500;
    limits.maxConnections = 4;
    return limits;
}

std::unique_ptr<QTcpSocket> connectTo(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket->waitForConnected(5000));
    return socket;
}

// Reads until the server closes the connection (or the time is up); what it sent.
QByteArray readUntilClosed(QTcpSocket& socket, int timeoutMs = 10000)
{
    QByteArray received;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(50);
        received += socket.readAll();
    }
    received += socket.readAll();
    return received;
}

QByteArray readFor(QTcpSocket& socket, const QByteArray& until, int timeoutMs = 10000)
{
    QByteArray received;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && !received.contains(until)) {
        socket.waitForReadyRead(50);
        received += socket.readAll();
    }
    return received;
}

QByteArray get(quint16 port, const QByteArray& path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
}

} // namespace

TEST(DevHttpServer, SilentAndSlowClientsAreLetGo)
{
    HttpServer server(0, shortLimits());
    server.setHandler([](const Request& request) { return Response::text(200, request.path()); });
    ASSERT_NE(server.port(), 0);

    // Silent from the start: closed without a word.
    auto silent = connectTo(server.port());
    EXPECT_EQ(readUntilClosed(*silent), QByteArray());
    EXPECT_NE(silent->state(), QAbstractSocket::ConnectedState);

    // One byte now and then, each in time, but the request never ends: 408.
    auto slow = connectTo(server.port());
    const QByteArray request = get(server.port(), "/slow");
    int sent = 0;
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        if (sent < request.size() - 1 && slow->state() == QAbstractSocket::ConnectedState)
            slow->write(request.mid(sent++, 1));
    });
    trickle.start(50); // ten bytes to each idle time: a busy machine still keeps it alive
    QByteArray answer;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && slow->state() == QAbstractSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        slow->waitForReadyRead(20);
        answer += slow->readAll();
    }
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 408 ")) << answer.toStdString();
}

TEST(DevHttpServer, AFullServerDropsTheLongestSilentConnection)
{
    HttpLimits limits = shortLimits();
    limits.idleTimeoutMs = 60'000;
    HttpServer server(0, limits);
    server.setHandler([](const Request& request) { return Response::text(200, request.path()); });
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < limits.maxConnections; ++i)
        held.push_back(connectTo(server.port()));
    // The third has spoken lately and is waiting for nothing: the first goes.
    held[2]->write(get(server.port(), "/third"));
    EXPECT_TRUE(readFor(*held[2], "/third").endsWith("/third"));

    auto late = connectTo(server.port());
    late->write(get(server.port(), "/late"));
    EXPECT_TRUE(readFor(*late, "/late").endsWith("/late"));
    readUntilClosed(*held[0], 5000);
    EXPECT_NE(held[0]->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(held[2]->state(), QAbstractSocket::ConnectedState);
}

TEST(DevHttpServer, PipelinedRequestsAreAnsweredInOrderAndALiveAnswerOutlastsTheIdleTime)
{
    HttpServer server(0, shortLimits());
    server.setHandler([](const Request& request) {
        if (request.path() != "/live")
            return Response::text(200, request.path() + ":" + request.body);
        Response response;
        response.live = [](std::shared_ptr<LiveBody> body) {
            // Three pieces, each a little longer apart than the idle time.
            auto* timer = new QTimer(body->context());
            auto count = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, [body, count, timer] {
                if (++*count <= 3) {
                    body->write("piece" + QByteArray::number(*count));
                    return;
                }
                timer->stop();
                body->finish();
            });
            timer->start(700);
        };
        return response;
    });
    auto socket = connectTo(server.port());
    const QByteArray host = "Host: localhost:" + QByteArray::number(server.port()) + "\r\n";
    socket->write("POST /a HTTP/1.1\r\n" + host
                  + "Content-Length: 3\r\n\r\none"
                    "POST /b HTTP/1.1\r\n"
                  + host + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\ntwo\r\n1\r\n!\r\n0\r\nTrailer: t\r\n\r\n"
                  + get(server.port(), "/live") + get(server.port(), "/after"));
    const QByteArray received = readFor(*socket, "/after:");
    const qsizetype a = received.indexOf("/a:one");
    const qsizetype b = received.indexOf("/b:two!");
    const qsizetype live = received.indexOf("piece3");
    const qsizetype after = received.indexOf("/after:");
    EXPECT_TRUE(a >= 0 && a < b && b < live && live < after) << received.toStdString();
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
}
