// The sign-in as the application runs it: AuthManager over the real keyring, the desktop's
// URL opener ("xdg-open", played by the test first on PATH, handing the local page it gets to
// a browser played by the test), the one-shot loopback listener of the Linux browser session,
// and the fake identity provider on the loopback server.
#include "core/runtime/Async.h"
#include "core/runtime/Scheduler.h"
#include "signin/requests/TokenEndpointClient.h"
#include "signin/state/AuthManager.h"
#include "signin/state/SignInFactories.h"
#include "signin/web/WebSignIn.h"
#include "signin/web/QueryValues.h"
#include "signin/web/SignInQueue.h"
#include "signin/web/Transactions.h"
#include "tests/signin/support/FakeIdentityProvider.h"
#include "tests/signin/support/SignInBrowser.h"
#include "tests/support/DesktopOpener.h"
#include "tests/support/TaskResults.h"
#include "tests/support/FreePort.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace vx;
using namespace vx::test;

namespace {

// The user's browser: it loads each page it is given and follows the identity provider's
// redirect back to the application, noting what the application's listener answered.
class Browser : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> pages;
    std::vector<int> returnStatuses;
    std::vector<QByteArray> returnPages;
    bool followRedirects = true;

public Q_SLOTS:
    void openUrl(const QUrl& url)
    {
        pages.push_back(url);
        if (followRedirects)
            detach(visit(url), "Browser");
    }

private:
    QCoro::Task<void> visit(QUrl url)
    {
        const auto location = co_await fetchRedirect(url);
        if (!location)
            co_return;
        QNetworkRequest request(*location);
        std::unique_ptr<QNetworkReply> reply(network_.get(request));
        co_await reply.get();
        returnStatuses.push_back(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        returnPages.push_back(reply->readAll());
    }

    QNetworkAccessManager network_;
};

class EndToEndSignInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The browser reads the page it is handed and goes where it leads.
        QObject::connect(&xdgOpen, &FakeXdgOpen::handed, &browser, [this](const QString& argument) {
            if (const auto page = followLocalPage(argument))
                browser.openUrl(*page);
        });
        auto builder = std::dynamic_pointer_cast<WebSignIn>(
            webAuth(provider.clientId(), provider.domain().toString(), provider.transport()));
        builder->setUserManagementBase(provider.userManagementBase());
        builder->issuer(provider.issuer());
        builder->redirectURL(redirect);
        auto client = provider.client();
        // Only the default keyring storage and browser session: as in the application.
        manager = std::make_unique<AuthManager>(AuthManager::Clients{builder, client, {}, {}, {}});
        ASSERT_TRUE(QTest::qWaitFor([this] { return manager->isLoaded(); }, 10000));
    }
    void TearDown() override
    {
        WebAuthentication::cancel();
        webAuthBarrier()->lower();
    }

    Scheduler& clock = Scheduler::system();
    FakeIdentityProvider provider{clock};
    FakeXdgOpen xdgOpen;
    Browser browser;
    QUrl redirect{QStringLiteral("http://127.0.0.1:%1/callback").arg(vx::test::freePort())};
    std::unique_ptr<AuthManager> manager;
};

} // namespace

TEST_F(EndToEndSignInTest, SignInThenSignOutThroughTheBrowser)
{
    EXPECT_FALSE(manager->isAuthenticated());
    QSignalSpy authenticated(manager.get(), &AuthManager::isAuthenticatedChanged);

    resultOf(manager->login({{QStringLiteral("screen_hint"), QStringLiteral("sign-up")}}));
    ASSERT_EQ(browser.pages.size(), 1u);
    const auto authorize = queryValues(browser.pages[0]);
    EXPECT_EQ(browser.pages[0].path(), QStringLiteral("/user_management/authorize"));
    EXPECT_EQ(authorize.value(QStringLiteral("redirect_uri")), redirect.toString());
    EXPECT_EQ(authorize.value(QStringLiteral("screen_hint")), QStringLiteral("sign-up"));
    // The browser was told to go back to the application.
    ASSERT_EQ(browser.returnStatuses, std::vector<int>{200});
    EXPECT_TRUE(browser.returnPages[0].contains("return to Vextaro"));

    // Code exchange with the verifier of the challenge, then the token check with the key set.
    ASSERT_EQ(provider.authenticateBodies().size(), 1u);
    EXPECT_EQ(provider.authenticateBodies()[0]["grant_type"], "authorization_code");
    EXPECT_EQ(provider.keySetRequests(), 1);

    // Stored in the keyring and published.
    EXPECT_TRUE(manager->isAuthenticated());
    ASSERT_EQ(authenticated.count(), 1);
    EXPECT_EQ(authenticated[0][0].toBool(), true);
    ASSERT_TRUE(manager->user());
    EXPECT_EQ(manager->user()->sub(), QStringLiteral("user_01"));
    EXPECT_TRUE(manager->credentialsManager().canRenew());
    const QString token = resultOf(manager->accessToken());
    EXPECT_EQ(token, manager->user()->string());
    EXPECT_EQ(provider.authenticateBodies().size(), 1u); // still valid: no renewal

    resultOf(manager->logout());
    ASSERT_EQ(browser.pages.size(), 2u);
    EXPECT_EQ(browser.pages[1].path(), QStringLiteral("/user_management/sessions/logout"));
    EXPECT_EQ(provider.logoutQueries().at(0).value(QStringLiteral("session_id")), QStringLiteral("session_01"));
    EXPECT_EQ(browser.returnStatuses, (std::vector<int>{200, 200}));
    EXPECT_FALSE(manager->isAuthenticated());
    EXPECT_FALSE(manager->user());
    EXPECT_FALSE(manager->credentialsManager().retrieveCredentials());
    ASSERT_EQ(authenticated.count(), 2);
    EXPECT_EQ(authenticated[1][0].toBool(), false);
}

TEST_F(EndToEndSignInTest, AnErrorAnswerOrACancelledSignInStoresNothing)
{
    provider.answerAuthorize([](const QMap<QString, QString>& query) {
        QUrl back(query.value(QStringLiteral("redirect_uri")));
        back.setQuery(QStringLiteral("error=access_denied&error_description=Denied&state=")
                          + QString::fromLatin1(QUrl::toPercentEncoding(query.value(QStringLiteral("state")))),
                      QUrl::StrictMode);
        ScriptedResponse response;
        response.status = 302;
        response.headers = {{"Location", back.toEncoded()}};
        return response;
    });
    const auto refused = errorAs<WebAuthError>(failureOf(manager->login()));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), WebAuthError::Code::other);
    EXPECT_TRUE(refused->localizedDescription().endsWith(QStringLiteral("CAUSE: Denied.")))
        << refused->localizedDescription().toStdString();
    EXPECT_TRUE(provider.authenticateBodies().empty());
    EXPECT_FALSE(manager->isAuthenticated());

    // The browser never comes back; the user cancels, and the listener's port is free again.
    browser.followRedirects = false;
    auto waiting = manager->login();
    ASSERT_TRUE(QTest::qWaitFor([this] { return browser.pages.size() == 2; }, 5000));
    manager->cancelWebAuth();
    EXPECT_EQ(errorAs<WebAuthError>(failureOf(std::move(waiting))), WebAuthError::userCancelled());
    QTcpServer port;
    EXPECT_TRUE(port.listen(QHostAddress::LocalHost, quint16(redirect.port())));
    port.close();

    provider.answerAuthorize({});
    browser.followRedirects = true;
    resultOf(manager->login());
    EXPECT_TRUE(manager->isAuthenticated());
}

#include "EndToEndSignInTest.moc"
