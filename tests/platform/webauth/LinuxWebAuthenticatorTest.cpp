// The Linux browser session for real: the loopback listener on 127.0.0.1, the hand-off
// socket with a client on another thread, and the desktop's URL opener (an "xdg-open" played
// by the test, first on PATH).
#include "core/runtime/Actor.h"
#include "platform/webauth/RedirectHandoff.h"
#include "platform/webauth/WebAuthSessionError.h"
#include "platform/webauth/linux/LinuxWebAuthenticator.h"
#include "tests/support/DesktopOpener.h"
#include "tests/support/TaskResults.h"
#include "tests/support/FreePort.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>

#include <unistd.h>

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

class LinuxWebAuthenticatorTest : public ::testing::Test {
protected:
    std::unique_ptr<WebAuthSession> makeSession(const QUrl& redirect, bool opens = true)
    {
        LinuxWebAuthenticator authenticator(
            [this, opens](const QUrl& url, const std::function<void()>& failed) {
                opened.push_back(url);
                if (!opens)
                    failed();
            },
            socketPath());
        return authenticator.makeSession(page, redirect, [this](std::optional<QUrl> url, std::exception_ptr error) {
            ++outcome.calls;
            outcome.url = std::move(url);
            outcome.error = std::move(error);
        });
    }
    QString socketPath() const { return folder.filePath(QStringLiteral("handoff")); }
    bool waitForOutcome()
    {
        return QTest::qWaitFor([this] { return outcome.calls > 0; }, 5000);
    }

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
    // The browser gets a page of the user's own that leads to the identity provider's.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(followLocalPage(opened[0].toString()), page);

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
    EXPECT_EQ(resultOf(get(network, QUrl(QStringLiteral("http://127.0.0.1:%1/callback?code=y&state=s").arg(port)))).status,
              200);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcome.url->query(), QStringLiteral("code=y&state=s"));
}

TEST_F(LinuxWebAuthenticatorTest, CustomSchemeRedirectIsHandedOverFromAnotherProcessOfTheUser)
{
    Actor otherProcess(QStringLiteral("test.handoff-client"));
    const QString path = socketPath();
    auto handOff = [&](QUrl url) {
        return resultOf(otherProcess.run([url, path] { return handOffRedirect(url, path, 2000); }));
    };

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

// The page's address carries the sign-in's state and proof-key challenge: it reaches the
// browser through a file only this user can read, never on a command line, where every local
// user can read it. The file goes when the session ends.
TEST_F(LinuxWebAuthenticatorTest, TheDesktopOpenerIsHandedAPrivatePageThatLeadsToThePage)
{
    FakeXdgOpen xdgOpen;
    LinuxWebAuthenticator authenticator({}, socketPath());
    const quint16 port = vx::test::freePort();
    auto session = authenticator.makeSession(page, QUrl(QStringLiteral("http://127.0.0.1:%1/cb").arg(port)),
                                             [this](std::optional<QUrl> url, std::exception_ptr error) {
                                                 ++outcome.calls;
                                                 outcome.url = std::move(url);
                                                 outcome.error = std::move(error);
                                             });
    session->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !xdgOpen.arguments().isEmpty(); }, 5000));
    ASSERT_EQ(xdgOpen.arguments().size(), 1);
    const QString handed = xdgOpen.arguments()[0];
    EXPECT_FALSE(handed.contains(QStringLiteral("state"))) << handed.toStdString();
    EXPECT_FALSE(handed.contains(QStringLiteral("id.example"))) << handed.toStdString();
    const QUrl file(handed);
    ASSERT_TRUE(file.isLocalFile()) << handed.toStdString();
    const QFileInfo info(file.toLocalFile());
    EXPECT_EQ(info.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(info.ownerId(), ::getuid());
    const QFileInfo folderInfo(info.path());
    EXPECT_EQ(folderInfo.permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                     | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(followLocalPage(handed), page);

    // The browser comes back: the page is no longer needed.
    EXPECT_EQ(resultOf(get(network, QUrl(QStringLiteral("http://127.0.0.1:%1/cb?code=c&state=s").arg(port)))).status, 200);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(QFileInfo::exists(file.toLocalFile())) << "the page file outlived the session";
}

// The page's folder is the user's alone wherever it lies: in the runtime folder when only the
// user may enter that, else under the user's cache folder; never in a folder others may enter.
TEST_F(LinuxWebAuthenticatorTest, ThePagesFolderIsTheUsersAloneWithOrWithoutARuntimeFolder)
{
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    QTemporaryDir runtime;
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString cacheFolder = cache.filePath(QStringLiteral("com.vextaro.Vextaro/run"));
    struct Case {
        const char* name;
        QFile::Permissions runtimeMode; // empty: no runtime folder
        QString expectedFolder;
    };
    const QFile::Permissions userOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const Case cases[] = {
        {"a runtime folder of the user's alone", userOnly, runtime.filePath(QStringLiteral("com.vextaro.Vextaro"))},
        {"a runtime folder others may enter", userOnly | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther,
         cacheFolder},
        {"no runtime folder", {}, cacheFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        if (c.runtimeMode) {
            ASSERT_TRUE(QFile::setPermissions(runtime.path(), c.runtimeMode));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        auto session = makeSession(QUrl(QStringLiteral("vextaro-test://callback")));
        session->start();
        ASSERT_EQ(opened.size(), 1u);
        const QFileInfo file(opened[0].toLocalFile());
        EXPECT_EQ(file.absolutePath(), c.expectedFolder);
        EXPECT_EQ(file.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        for (QString folder = file.absolutePath();
             folder.startsWith(cache.path() + QLatin1Char('/')) || folder.startsWith(runtime.path() + QLatin1Char('/'));
             folder = QFileInfo(folder).absolutePath())
            EXPECT_EQ(QFileInfo(folder).permissions() & ~userOnly & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                      QFile::Permissions())
                << folder.toStdString();
        session->cancel();
        EXPECT_FALSE(QFileInfo::exists(file.absoluteFilePath())) << "the page outlived its session";
    }
    QFile::setPermissions(runtime.path(), userOnly);
    runtimeBefore.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    cacheBefore.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", cacheBefore);
}

// When the page cannot be handed to a browser the user is told, with the page's address to
// open by hand, and the session keeps waiting for the browser to come back; without anyone to
// tell, the session ends with cannotOpenBrowser.
TEST_F(LinuxWebAuthenticatorTest, APageThatCannotBeOpenedIsShownToTheUserAndTheSessionWaits)
{
    struct Case {
        const char* name;
        std::function<void(FakeXdgOpen&)> desktop;
        bool told;
    };
    QTemporaryDir emptyBin;
    const QByteArray path = qgetenv("PATH");
    const Case cases[] = {
        {"xdg-open finds nothing to open the page with", [](FakeXdgOpen& x) { x.setExitStatus(3); }, true},
        {"xdg-open fails to open it", [](FakeXdgOpen& x) { x.setExitStatus(4); }, true},
        {"no xdg-open at all", [&](FakeXdgOpen&) { qputenv("PATH", QFile::encodeName(emptyBin.path())); }, true},
        {"nobody to tell", [](FakeXdgOpen& x) { x.setExitStatus(3); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outcome = {};
        FakeXdgOpen xdgOpen;
        c.desktop(xdgOpen);
        LinuxWebAuthenticator authenticator({}, socketPath());
        std::vector<QUrl> told;
        QPointer<QObject> waiting;
        if (c.told)
            authenticator.setPageNotOpenedHandler([&](const QUrl& shown, QObject* whileWaiting) {
                told.push_back(shown);
                waiting = whileWaiting;
            });
        const quint16 port = vx::test::freePort();
        auto session = authenticator.makeSession(page, QUrl(QStringLiteral("http://127.0.0.1:%1/cb").arg(port)),
                                                 [this](std::optional<QUrl> url, std::exception_ptr error) {
                                                     ++outcome.calls;
                                                     outcome.url = std::move(url);
                                                     outcome.error = std::move(error);
                                                 });
        session->start();
        EXPECT_EQ(outcome.calls, 0);
        if (!c.told) {
            ASSERT_TRUE(waitForOutcome());
            EXPECT_EQ(kindOf(outcome.error), WebAuthSessionError::Kind::cannotOpenBrowser);
            qputenv("PATH", path);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 5000));
        qputenv("PATH", path);
        ASSERT_EQ(told, std::vector<QUrl>{page});
        ASSERT_TRUE(waiting);
        EXPECT_EQ(outcome.calls, 0);

        // The user opens the address by hand and signs in.
        EXPECT_EQ(resultOf(get(network, QUrl(QStringLiteral("http://127.0.0.1:%1/cb?code=c&state=s").arg(port)))).status,
                  200);
        ASSERT_TRUE(waitForOutcome());
        EXPECT_FALSE(outcome.error);
        ASSERT_TRUE(outcome.url);
        EXPECT_EQ(outcome.url->query(), QStringLiteral("code=c&state=s"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !waiting; }, 5000)) << "still waiting after the session ended";
        EXPECT_EQ(told.size(), 1u);
    }

    // A session cancelled while the user is being told stops waiting too.
    FakeXdgOpen xdgOpen(3);
    LinuxWebAuthenticator authenticator({}, socketPath());
    QPointer<QObject> waiting;
    authenticator.setPageNotOpenedHandler([&](const QUrl&, QObject* whileWaiting) { waiting = whileWaiting; });
    auto session = authenticator.makeSession(page, QUrl(QStringLiteral("vextaro-test://callback")),
                                             [](std::optional<QUrl>, std::exception_ptr) { ADD_FAILURE(); });
    session->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waiting.isNull(); }, 5000));
    session->cancel();
    EXPECT_TRUE(waiting.isNull());
}
