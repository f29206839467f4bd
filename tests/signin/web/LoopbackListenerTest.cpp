#include "platform/webauth/linux/LinuxWebAuthenticator.h"
#include "platform/webauth/linux/LoopbackRedirectListener.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

using namespace vx;
using namespace vx::test;

namespace {

// A local process talking to the listener's port.
struct LoopbackClient {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;

    explicit LoopbackClient(quint16 port)
    {
        QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(), [this] { received += socket->readAll(); });
        socket->connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(socket->waitForConnected(5000));
    }

    void send(const QByteArray& bytes)
    {
        socket->write(bytes);
        socket->flush();
    }

    bool closedByPeer() const { return socket->state() == QAbstractSocket::UnconnectedState; }

    // The answer to a whole request, once the listener has closed the connection.
    QByteArray request(const QByteArray& target)
    {
        send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_TRUE(waitUntil([this] { return closedByPeer(); }, 5000));
        return received;
    }
};

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

} // namespace

TEST(LoopbackRedirectListener, ForeignCallbacksCannotEndTheSignIn)
{
    const quint16 port = freeLoopbackPort();
    const QUrl redirect(QStringLiteral("http://127.0.0.1:%1/callback").arg(port));
    const QUrl page(QStringLiteral("https://id.example/authorize?client_id=c&state=s%2B1"));
    LinuxWebAuthenticator authenticator([](const QUrl&, const std::function<void()>&) {});
    std::vector<QUrl> callbacks;
    auto session = authenticator.makeSession(page, redirect, [&](std::optional<QUrl> url, std::exception_ptr error) {
        EXPECT_FALSE(error);
        callbacks.push_back(url.value_or(QUrl()));
    });
    session->start();

    // A page in the browser or another local process tries first: wrong state, no state.
    for (const QByteArray& target : {QByteArray("/callback?code=evil&state=forged"), QByteArray("/callback?code=evil"),
                                     QByteArray("/callback?code=evil&state=")}) {
        SCOPED_TRACE(target.constData());
        LoopbackClient hostile(port);
        const QByteArray answer = hostile.request(target);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 400 Bad Request\r\n")) << answer.constData();
        EXPECT_FALSE(answer.contains("evil"));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(callbacks.empty());

    // The provider's redirect still finds the port open.
    LoopbackClient browser(port);
    EXPECT_TRUE(browser.request("/callback?code=good&state=s%2B1").startsWith("HTTP/1.1 200 OK\r\n"));
    ASSERT_TRUE(waitUntil([&] { return !callbacks.empty(); }, 5000));
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].query(), QStringLiteral("code=good&state=s%2B1"));
}

TEST(LoopbackRedirectListener, SlowAndSurplusConnectionsAreCutOff)
{
    VirtualScheduler clock;
    LoopbackRedirectListener listener(QUrl(QStringLiteral("http://127.0.0.1:0/callback")), clock);
    listener.setExpectedState(QStringLiteral("s-1"));
    QString reason;
    ASSERT_TRUE(listener.listen(&reason)) << reason.toStdString();
    std::vector<QUrl> callbacks;
    QObject::connect(&listener, &LoopbackRedirectListener::redirected, [&](const QUrl& url) { callbacks.push_back(url); });

    // Half-open requests hold every slot; one more connection is closed at once.
    std::vector<std::unique_ptr<LoopbackClient>> slow;
    for (int i = 0; i < LoopbackRedirectListener::maximumConnections; ++i) {
        slow.push_back(std::make_unique<LoopbackClient>(listener.port()));
        slow.back()->send("GET /callback?state=s-1");
    }
    LoopbackClient surplus(listener.port());
    EXPECT_TRUE(waitUntil([&] { return surplus.closedByPeer(); }, 5000));
    for (const auto& client : slow)
        EXPECT_FALSE(client->closedByPeer());

    // Just before the read deadline they are kept; at it they are dropped.
    clock.advance(LoopbackRedirectListener::readDeadline - Milliseconds(1));
    QCoreApplication::processEvents();
    for (const auto& client : slow)
        EXPECT_FALSE(client->closedByPeer());
    clock.advance(Milliseconds(1));
    for (const auto& client : slow)
        EXPECT_TRUE(waitUntil([&] { return client->closedByPeer(); }, 5000));
    EXPECT_TRUE(callbacks.empty());

    // The slots are free again for the real redirect.
    LoopbackClient browser(listener.port());
    EXPECT_TRUE(browser.request("/callback?code=good&state=s-1").startsWith("HTTP/1.1 200 OK\r\n"));
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].query(), QStringLiteral("code=good&state=s-1"));
}

TEST(LoopbackRedirectListener, ConnectionsThatSendNothingGiveWayToTheBrowserAndTimeOutSooner)
{
    VirtualScheduler clock;
    LoopbackRedirectListener listener(QUrl(QStringLiteral("http://127.0.0.1:0/callback")), clock);
    listener.setExpectedState(QStringLiteral("s-1"));
    QString reason;
    ASSERT_TRUE(listener.listen(&reason)) << reason.toStdString();
    std::vector<QUrl> callbacks;
    QObject::connect(&listener, &LoopbackRedirectListener::redirected, [&](const QUrl& url) { callbacks.push_back(url); });

    // A local process holds every slot with connections that send nothing, one of them a
    // request begun; the provider's redirect still gets in, in place of the oldest silent one.
    std::vector<std::unique_ptr<LoopbackClient>> held;
    for (int i = 0; i < LoopbackRedirectListener::maximumConnections; ++i) {
        held.push_back(std::make_unique<LoopbackClient>(listener.port()));
        if (i == 0)
            held.back()->send("GET /callback?state=s-1");
        QCoreApplication::processEvents();
    }
    LoopbackClient browser(listener.port());
    EXPECT_TRUE(waitUntil([&] { return held[1]->closedByPeer(); }, 5000)); // the oldest that sent nothing
    EXPECT_FALSE(held[0]->closedByPeer());                                 // it has sent something
    for (std::size_t i = 2; i < held.size(); ++i)
        EXPECT_FALSE(held[i]->closedByPeer()) << i;
    EXPECT_TRUE(browser.request("/callback?code=good&state=s-1").startsWith("HTTP/1.1 200 OK\r\n"));
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].query(), QStringLiteral("code=good&state=s-1"));
}

TEST(LoopbackRedirectListener, AConnectionThatSendsNothingIsCutOffSooner)
{
    VirtualScheduler clock;
    LoopbackRedirectListener listener(QUrl(QStringLiteral("http://127.0.0.1:0/callback")), clock);
    QString reason;
    ASSERT_TRUE(listener.listen(&reason)) << reason.toStdString();

    LoopbackClient silent(listener.port());
    LoopbackClient talking(listener.port());
    talking.send("GET /call");
    ASSERT_TRUE(waitUntil([&] { return talking.socket->bytesToWrite() == 0; }, 5000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    clock.advance(LoopbackRedirectListener::silenceDeadline - Milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(silent.closedByPeer());
    clock.advance(Milliseconds(1));
    EXPECT_TRUE(waitUntil([&] { return silent.closedByPeer(); }, 5000));
    EXPECT_FALSE(talking.closedByPeer());

    clock.advance(LoopbackRedirectListener::readDeadline - LoopbackRedirectListener::silenceDeadline);
    EXPECT_TRUE(waitUntil([&] { return talking.closedByPeer(); }, 5000));
}
