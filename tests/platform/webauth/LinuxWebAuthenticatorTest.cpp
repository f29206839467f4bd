// The Linux browser session for real: the loopback listener on 127.0.0.1, the hand-off
// socket with a client on another thread, and the desktop's URL opener.
#include "core/runtime/Actor.h"
#include "platform/webauth/RedirectHandoff.h"
#include "platform/webauth/WebAuthSessionError.h"
#include "platform/webauth/linux/LinuxWebAuthenticator.h"
#include "tests/support/TaskResults.h"
#include "tests/support/FreePort.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;
using namespace vx::test;

namespace {

struct Outcome {
    int calls = 0;
    std::optional<QUrl> url;
    std::exception_ptr error;
};

std::optional<WebAuthSessionError::Kind> kindOf(const std::exception_ptr& error)
{
    if (const auto failure = errorAs<WebAuthSessionError>(error))
        return failure->kind();
    return std::nullopt;
}

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

QCoro::Task<HttpAnswer> get(QNetworkAccessManager& manager, QUrl url)
{
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    co_await reply.get();
    co_return HttpAnswer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                         reply->error()};
}

// Stands for the desktop's browser: QDesktopServices hands it the pages to open.
class Browser : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> pages;
public Q_SLOTS:
    void openUrl(const QUrl& url) { pages.push_back(url); }
};

class LinuxWebAuthenticatorTest : public ::testing::Test {
protected:
    std::unique_ptr<WebAuthSession> makeSession(const QUrl& redirect, bool opens = true)
    {
        LinuxWebAuthenticator authenticator(
            [this, opens](const QUrl& url) {
                opened.push_back(url);
                return opens;
            },
            socketPath());
        return authenticator.makeSession(page, redirect, [this](std::optional<QUrl> url, std::exception_ptr error) {
            ++outcome.calls;
            outcome.url = std::move(url);
            outcome.error = std::move(error);
        });
    }
    QString socketPath() const { return folder.filePath(QStringLiteral("handoff")); }
    bool waitForOutcome() { return QTest::qWaitFor([this] { return outcome.calls > 0; }, 5000); }

    QTemporaryDir folder;
    QUrl page{QStringLiteral("https://id.example/user_management/authorize?state=s")};
    std::vector<QUrl> opened;
    Outcome outcome;
    QNetworkAccessManager network;
};

} // namespace

TEST_F(LinuxWebAuthenticatorTest, LoopbackListenerTakesOneRequestForTheRedirectPathThenCloses)
{
    const quint16 port = vx::test::freePort();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    auto session = makeSession(QUrl(base + QStringLiteral("/callback")));
    session->start();
    ASSERT_EQ(opened, std::vector<QUrl>{page});

    // Another path is not the redirect: 404, and the listener goes on.
    EXPECT_EQ(resultOf(get(network, QUrl(base + QStringLiteral("/favicon.ico")))).status, 404);
    EXPECT_EQ(outcome.calls, 0);

    const HttpAnswer answer = resultOf(get(network, QUrl(base + QStringLiteral("/callback?code=c%2B1&state=s"))));
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.contains("return to Vextaro"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.url);
    EXPECT_EQ(outcome.url->toString(QUrl::FullyEncoded), base + QStringLiteral("/callback?code=c%2B1&state=s"));

    // One-shot: nobody listens any more.
    EXPECT_EQ(resultOf(get(network, QUrl(base + QStringLiteral("/callback?code=again")))).error,
              QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(LinuxWebAuthenticatorTest, FailuresToStartArriveLaterThroughTheCompletion)
{
    struct Case {
        const char* name;
        QString redirect;
        bool opens;
        WebAuthSessionError::Kind kind;
    };
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    const Case cases[] = {
        {"port taken", QStringLiteral("http://127.0.0.1:%1/cb").arg(occupant.serverPort()), true,
         WebAuthSessionError::Kind::cannotReceiveRedirect},
        {"https redirect", QStringLiteral("https://app.example/callback"), true,
         WebAuthSessionError::Kind::unsupportedRedirect},
        {"http to another host", QStringLiteral("http://app.example/callback"), true,
         WebAuthSessionError::Kind::unsupportedRedirect},
        {"no browser", QStringLiteral("http://127.0.0.1:%1/cb").arg(vx::test::freePort()), false,
         WebAuthSessionError::Kind::cannotOpenBrowser},
    };
    for (const Case& c : cases) {
        outcome = {};
        opened.clear();
        auto session = makeSession(QUrl(c.redirect), c.opens);
        session->start();
        EXPECT_EQ(outcome.calls, 0) << c.name;
        ASSERT_TRUE(waitForOutcome()) << c.name;
        EXPECT_EQ(kindOf(outcome.error), c.kind) << c.name;
        EXPECT_FALSE(outcome.url) << c.name;
        // Only a session that could receive the redirect opens the page.
        EXPECT_EQ(opened.size(), c.kind == WebAuthSessionError::Kind::cannotOpenBrowser ? 1u : 0u) << c.name;
    }
}

TEST_F(LinuxWebAuthenticatorTest, CancelStopsListeningWithoutCompletion)
{
    const quint16 port = vx::test::freePort();
    auto session = makeSession(QUrl(QStringLiteral("http://127.0.0.1:%1/callback").arg(port)));
    session->start();
    session->cancel();
    EXPECT_EQ(resultOf(get(network, QUrl(QStringLiteral("http://127.0.0.1:%1/callback?code=x").arg(port)))).error,
              QNetworkReply::ConnectionRefusedError);
    QTest::qWait(50);
    EXPECT_EQ(outcome.calls, 0);

    // The port is free again for the next sign-in.
    auto next = makeSession(QUrl(QStringLiteral("http://127.0.0.1:%1/callback").arg(port)));
    next->start();
    EXPECT_EQ(resultOf(get(network, QUrl(QStringLiteral("http://127.0.0.1:%1/callback?code=y&state=s").arg(port)))).status, 200);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcome.url->query(), QStringLiteral("code=y&state=s"));
}

TEST_F(LinuxWebAuthenticatorTest, CustomSchemeRedirectIsHandedOverFromAnotherProcessOfTheUser)
{
    Actor otherProcess(QStringLiteral("test.handoff-client"));
    const QString path = socketPath();
    auto handOff = [&](QUrl url) { return resultOf(otherProcess.run([url, path] { return handOffRedirect(url, path, 2000); })); };

    // Nobody waits yet.
    EXPECT_FALSE(handOff(QUrl(QStringLiteral("vextaro-test://callback?code=early"))));

    auto session = makeSession(QUrl(QStringLiteral("vextaro-test://callback")));
    session->start();
    ASSERT_EQ(opened.size(), 1u);
    // Only the owner may use the socket.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // A second instance cannot take over the waiting socket.
    auto rival = makeSession(QUrl(QStringLiteral("vextaro-test://callback")));
    Outcome first = outcome;
    rival->start();
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(kindOf(outcome.error), WebAuthSessionError::Kind::cannotReceiveRedirect);
    outcome = first;

    // Another scheme is refused and the sign-in keeps waiting.
    EXPECT_FALSE(handOff(QUrl(QStringLiteral("https://evil.example/callback?code=x"))));
    EXPECT_EQ(outcome.calls, 0);

    EXPECT_TRUE(handOff(QUrl(QStringLiteral("VEXTARO-TEST://callback?code=c&state=s"))));
    ASSERT_TRUE(waitForOutcome());
    ASSERT_TRUE(outcome.url);
    EXPECT_EQ(outcome.url->toString(), QStringLiteral("vextaro-test://callback?code=c&state=s"));

    // One URL only: the socket is gone.
    EXPECT_FALSE(handOff(QUrl(QStringLiteral("vextaro-test://callback?code=again"))));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(LinuxWebAuthenticatorTest, DefaultOpenerIsTheDesktopsURLOpener)
{
    Browser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "openUrl");
    LinuxWebAuthenticator authenticator({}, socketPath());
    auto session = authenticator.makeSession(page, QUrl(QStringLiteral("http://127.0.0.1:%1/cb").arg(vx::test::freePort())),
                                             [](std::optional<QUrl>, std::exception_ptr) {});
    session->start();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.pages, std::vector<QUrl>{page});
    session->cancel();
}

#include "LinuxWebAuthenticatorTest.moc"
