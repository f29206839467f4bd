// The sign-in state over the fake keychain, the fake identity provider and a browser played
// by the test: start-up, access tokens, renewal failures with and without an answer,
// sign-in, sign-out and the analytics and crash-reporting identity.
#include "core/runtime/Actor.h"
#include "platform/keychain/FakeKeychain.h"
#include "platform/webauth/FakeWebAuthenticator.h"
#include "signin/credentials/CredentialsArchive.h"
#include "signin/credentials/CredentialsStorage.h"
#include "signin/errors/AuthenticationError.h"
#include "signin/requests/TokenEndpointClient.h"
#include "signin/state/AuthManager.h"
#include "signin/web/WebSignIn.h"
#include "signin/web/QueryValues.h"
#include "signin/web/SignInQueue.h"
#include "signin/web/Transactions.h"
#include "tests/signin/support/FakeIdentityProvider.h"
#include "tests/signin/support/SignInBrowser.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <future>
#include <mutex>
#include <set>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;
using ManagerCode = CredentialsManagerError::Code;

namespace {

class RecordingAnalytics final : public AnalyticsClient {
public:
    void identify(const QString& distinctId, const Json& userProperties) override
    {
        calls.push_back("identify " + distinctId.toStdString() + " " + userProperties.dump());
    }
    void registerSuperProperties(const Json& properties) override { calls.push_back("register " + properties.dump()); }
    void unregisterSuperProperty(const QString& name) override { calls.push_back("unregister " + name.toStdString()); }
    void reset() override { calls.push_back("reset"); }
    std::vector<std::string> calls;
};

class RecordingCrashReporting final : public CrashReportingClient {
public:
    void setUser(const std::optional<User>& user) override
    {
        users.push_back(user ? user->userId.toStdString() + " " + user->data.dump() : std::string("none"));
    }
    std::vector<std::string> users;
};

// The keychain's storage, noting the threads that call it.
class ThreadNotingStorage final : public CredentialsStorage {
public:
    explicit ThreadNotingStorage(std::shared_ptr<CredentialsStorage> inner) : inner_(std::move(inner)) {}
    std::optional<QByteArray> readEntry(const QString& key) override
    {
        note();
        return inner_->readEntry(key);
    }
    bool writeEntry(const QByteArray& data, const QString& key) override
    {
        note();
        return inner_->writeEntry(data, key);
    }
    bool removeEntry(const QString& key) override
    {
        note();
        return inner_->removeEntry(key);
    }
    std::exception_ptr lastFailure() const override { return inner_->lastFailure(); }
    std::set<QString> threads() const
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    void note()
    {
        std::lock_guard lock(mutex_);
        threads_.insert(QThread::currentThread()->objectName());
    }
    std::shared_ptr<CredentialsStorage> inner_;
    mutable std::mutex mutex_;
    std::set<QString> threads_;
};

quint16 closedPortAuthManagerTest()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class AuthManagerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        WebAuthentication::cancel();
        manager.reset();
        webAuthBarrier()->lower();
    }

    std::shared_ptr<WebSignIn> makeBuilder() { return provider.webSignIn(clock, redirect, browser); }

    // Makes the manager and lets its start-up (the stored state, then one renewal) finish.
    void start()
    {
        manager = std::make_unique<AuthManager>(
            AuthManager::Clients{webAuthBuilder, client, storage, analytics, crashReporting, &clock});
        userChanges = std::make_unique<QSignalSpy>(manager.get(), &AuthManager::userChanged);
        authenticatedChanges = std::make_unique<QSignalSpy>(manager.get(), &AuthManager::isAuthenticatedChanged);
        // Loading the state and the state after the renewal each announce the user.
        ASSERT_TRUE(QTest::qWaitFor([this] { return userChanges->count() >= 2; }, 5000));
        ASSERT_TRUE(manager->isLoaded());
    }

    void storeSet(const QString& accessToken, std::optional<QString> refreshToken = QStringLiteral("rt-0"),
                  std::chrono::seconds lifetime = 1h)
    {
        keychain->write(
            credentials_archive::archive(Credentials(accessToken, QStringLiteral("Bearer"), QStringLiteral("id-0"),
                                                     std::move(refreshToken), clock.now() + lifetime)),
            QStringLiteral("credentials"));
    }
    bool stored() const { return keychain->items().contains(QStringLiteral("credentials")); }
    std::optional<Credentials> storedSet() const
    {
        const auto items = keychain->items();
        if (!items.contains(QStringLiteral("credentials")))
            return std::nullopt;
        return credentials_archive::unarchive(items.value(QStringLiteral("credentials")), clock.now());
    }
    QString tokenWith(const Json& changes) const
    {
        Json claims = provider.claims();
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it->is_null())
                claims.erase(it.key());
            else
                claims[it.key()] = *it;
        }
        return primaryTestKey().sign(claims);
    }
    void waitForBrowser()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return browser.isWaiting(); }, 5000));
    }
    void followPage()
    {
        const auto location = resultOf(fetchRedirect(browser.latest()->pageURL));
        ASSERT_TRUE(location);
        ASSERT_TRUE(browser.redirect(*location));
    }

    VirtualScheduler clock;
    FakeIdentityProvider provider{clock};
    FakeWebAuthenticator browser;
    QUrl redirect{QStringLiteral("vextaro-test://callback")};
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>(QStringLiteral("com.vextaro.Vextaro"));
    std::shared_ptr<ThreadNotingStorage> storage =
        std::make_shared<ThreadNotingStorage>(std::make_shared<KeychainCredentialsStorage>(keychain));
    std::shared_ptr<WebSignIn> webAuthBuilder = makeBuilder();
    std::shared_ptr<TokenEndpointClient> client = provider.client();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<RecordingCrashReporting> crashReporting = std::make_shared<RecordingCrashReporting>();
    std::unique_ptr<AuthManager> manager;
    std::unique_ptr<QSignalSpy> userChanges;
    std::unique_ptr<QSignalSpy> authenticatedChanges;
};

} // namespace

TEST_F(AuthManagerTest, NothingStoredAtStart)
{
    start();
    EXPECT_FALSE(manager->isAuthenticated());
    EXPECT_FALSE(manager->user());
    EXPECT_EQ(authenticatedChanges->count(), 0);
    EXPECT_EQ(analytics->calls.front(), "reset");
    EXPECT_EQ(analytics->calls.at(1), "unregister org_id");
    EXPECT_EQ(crashReporting->users.front(), "none");
    EXPECT_TRUE(provider.authenticateBodies().empty());
    EXPECT_FALSE(stored());
    const auto error = errorAs<CredentialsManagerError>(failureOf(manager->accessToken()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ManagerCode::noCredentials);
}

TEST_F(AuthManagerTest, StartUpPublishesTheStoredUserAndRenewsOnce)
{
    storeSet(tokenWith({{"org_id", "org_9"}, {"user_display_name", "Ada"}}));
    start();
    EXPECT_TRUE(manager->isAuthenticated());
    EXPECT_EQ(authenticatedChanges->count(), 1);
    ASSERT_TRUE(manager->user());
    EXPECT_EQ(manager->user()->sub(), QStringLiteral("user_01"));
    EXPECT_EQ(manager->user()->sid(), QStringLiteral("session_01"));
    // The renewal replaced the stored set.
    ASSERT_EQ(provider.authenticateBodies().size(), 1u);
    EXPECT_EQ(provider.authenticateBodies()[0]["grant_type"], "refresh_token");
    EXPECT_EQ(storedSet()->refreshToken(), QStringLiteral("refresh-1"));
    // Identity from the stored token, then from the renewed one (which names no org).
    ASSERT_GE(analytics->calls.size(), 4u);
    EXPECT_EQ(analytics->calls[0], R"(identify user_01 {"org_id":"org_9"})");
    EXPECT_EQ(analytics->calls[1], R"(register {"org_id":"org_9"})");
    EXPECT_EQ(analytics->calls[2], R"(identify user_01 {"org_id":null})");
    EXPECT_EQ(analytics->calls[3], R"(register {"org_id":null})");
    EXPECT_EQ(crashReporting->users.front(), R"(user_01 {"org_id":"org_9"})");
    EXPECT_EQ(crashReporting->users.back(), R"(user_01 {"org_id":null})");
}

TEST_F(AuthManagerTest, AccessTokenIsRenewedOnlyWhenItExpiresWithinThirtySeconds)
{
    storeSet(provider.accessToken());
    start();
    const QString current = storedSet()->accessToken();
    const size_t requests = provider.authenticateBodies().size();
    EXPECT_EQ(resultOf(manager->accessToken()), current);
    EXPECT_EQ(provider.authenticateBodies().size(), requests);

    storeSet(provider.accessToken(20), QStringLiteral("rt-short"), 20s);
    const QString renewed = resultOf(manager->accessToken());
    EXPECT_EQ(provider.authenticateBodies().size(), requests + 1);
    EXPECT_EQ(provider.authenticateBodies().back()["refresh_token"], "rt-short");
    EXPECT_EQ(storedSet()->accessToken(), renewed);
    EXPECT_TRUE(manager->isAuthenticated());
}

TEST_F(AuthManagerTest, ARenewalWithoutAnswerKeepsTheSignInAndARefusalRemovesIt)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool kept;
    };
    std::shared_ptr<TokenEndpointClient> offline = provider.client();
    offline->setUserManagementBase(
        QUrl(QStringLiteral("http://127.0.0.1:%1/user_management").arg(closedPortAuthManagerTest())));
    const Case cases[] = {
        {"network unreachable", [&] { client = offline; }, true},
        {"refused refresh token",
         [&] {
             provider.answerAuthenticate([](const Json&) {
                 return ScriptedResponse::json(
                     400, R"({"error":"invalid_grant","error_description":"Unknown or invalid refresh token."})");
             });
         },
         false},
        {"provider error status",
         [&] {
             provider.answerAuthenticate(
                 [](const Json&) { return ScriptedResponse::json(503, R"({"error":"unavailable"})"); });
         },
         false},
        {"no refresh token", [&] { storeSet(provider.accessToken(), std::nullopt); }, false},
        {"renewed token too short",
         [&] {
             provider.answerAuthenticate([&](const Json&) { return provider.issueTokens(10); });
             storeSet(provider.accessToken(5), QStringLiteral("rt-0"), 5s);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = provider.client();
        provider.answerAuthenticate({});
        storeSet(provider.accessToken(5), QStringLiteral("rt-0"), 5s);
        c.arrange();
        start();
        // A token is asked for: the start-up renewal or this one fails.
        const auto error = errorAs<CredentialsManagerError>(failureOf(manager->accessToken()));
        ASSERT_TRUE(error);
        EXPECT_EQ(stored(), c.kept);
        EXPECT_EQ(manager->isAuthenticated(), c.kept);
        EXPECT_EQ(manager->user().has_value(), c.kept);
        if (c.kept) {
            // The failure says why, and the sign-in stays for when the network is back.
            EXPECT_EQ(error->code(), ManagerCode::renewFailed);
            const auto cause = errorAs<AuthenticationError>(error->cause());
            ASSERT_TRUE(cause);
            EXPECT_EQ(cause->statusCode(), 0);
            EXPECT_TRUE(cause->isNetworkError());
        } else {
            EXPECT_EQ(analytics->calls.back(), "unregister org_id");
            EXPECT_EQ(crashReporting->users.back(), "none");
        }
        manager.reset();
    }
}

TEST_F(AuthManagerTest, SignInStoresTheCredentialsAndKeepsTheMergedParameters)
{
    start();
    auto signUp = manager->login({{QStringLiteral("screen_hint"), QStringLiteral("sign-up")}});
    waitForBrowser();
    EXPECT_EQ(queryValues(browser.latest()->pageURL).value(QStringLiteral("screen_hint")), QStringLiteral("sign-up"));
    // A second sign-in while the first waits is refused; the first goes on.
    const auto refused = errorAs<WebAuthError>(failureOf(manager->login()));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, WebAuthError::transactionActiveAlready());
    followPage();
    resultOf(std::move(signUp));
    EXPECT_TRUE(manager->isAuthenticated());
    EXPECT_EQ(authenticatedChanges->count(), 1);
    ASSERT_TRUE(manager->user());
    EXPECT_EQ(manager->user()->sub(), QStringLiteral("user_01"));
    EXPECT_EQ(storedSet()->refreshToken(), QStringLiteral("refresh-1"));
    EXPECT_EQ(analytics->calls.back(), R"(register {"org_id":null})");

    // The builder keeps "screen_hint" for a later plain sign-in; a cancelled one changes nothing.
    auto plain = manager->login();
    waitForBrowser();
    EXPECT_EQ(queryValues(browser.latest()->pageURL).value(QStringLiteral("screen_hint")), QStringLiteral("sign-up"));
    manager->cancelWebAuth();
    const auto cancelled = errorAs<WebAuthError>(failureOf(std::move(plain)));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, WebAuthError::userCancelled());
    EXPECT_TRUE(manager->isAuthenticated());
    EXPECT_EQ(storedSet()->refreshToken(), QStringLiteral("refresh-1"));
}

TEST_F(AuthManagerTest, SignOutEndsTheProviderSessionThenRemovesTheCredentials)
{
    storeSet(tokenWith({}));
    start();
    ASSERT_TRUE(manager->isAuthenticated());

    // Cancelled in the browser: still signed in.
    auto first = manager->logout();
    waitForBrowser();
    manager->cancelWebAuth();
    EXPECT_EQ(errorAs<WebAuthError>(failureOf(std::move(first))), WebAuthError::userCancelled());
    EXPECT_TRUE(stored());
    EXPECT_TRUE(manager->isAuthenticated());

    auto second = manager->logout();
    waitForBrowser();
    const QUrl page = browser.latest()->pageURL;
    EXPECT_EQ(page.path(), QStringLiteral("/user_management/sessions/logout"));
    EXPECT_EQ(queryValues(page).value(QStringLiteral("session_id")), QStringLiteral("session_01"));
    followPage();
    resultOf(std::move(second));
    EXPECT_FALSE(stored());
    EXPECT_FALSE(manager->isAuthenticated());
    EXPECT_FALSE(manager->user());
    EXPECT_EQ(analytics->calls.back(), "unregister org_id");
    EXPECT_EQ(crashReporting->users.back(), "none");
}

TEST_F(AuthManagerTest, SignOutWithoutASessionToEndSkipsTheBrowser)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"token without sid",
         [&] {
             storeSet(tokenWith({{"sid", nullptr}}));
         }},
        {"token that does not decode", [&] { storeSet(QStringLiteral("not-a-jwt")); }},
        {"nothing stored", [] {}},
    };
    provider.answerAuthenticate([](const Json&) { return ScriptedResponse::json(503, "{}"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Kept through start-up: the renewal gets no answer.
        client = provider.client();
        client->setUserManagementBase(
            QUrl(QStringLiteral("http://127.0.0.1:%1/user_management").arg(closedPortAuthManagerTest())));
        start();
        const size_t sessions = browser.sessions().size();
        resultOf(manager->logout());
        EXPECT_EQ(browser.sessions().size(), sessions);
        EXPECT_FALSE(stored());
        EXPECT_FALSE(manager->isAuthenticated());
        EXPECT_FALSE(manager->user());
        manager.reset();
    }
}

TEST_F(AuthManagerTest, KeyringCallsStayOffTheGuiThread)
{
    storeSet(provider.accessToken(20), QStringLiteral("rt-0"), 20s);
    start();
    // Asked for from an actor, as a request of the server client may.
    Actor requests(QStringLiteral("test.requests"));
    const QString token = resultOf(requests.run([this] { return manager->accessToken(); }));
    EXPECT_EQ(token, storedSet()->accessToken());
    auto signOut = manager->logout();
    waitForBrowser();
    followPage();
    resultOf(std::move(signOut));
    EXPECT_EQ(storage->threads(), std::set<QString>{QString::fromLatin1(CredentialsManager::queueName)});
}

TEST_F(AuthManagerTest, ASignInStoredWhileARenewalFailsIsKept)
{
    start();
    // Hold the credentials queue so that a renewal (which finds nothing stored and fails)
    // and a sign-in's store wait behind each other in that order.
    std::promise<void> release;
    auto released = release.get_future().share();
    const CredentialsManager holder = manager->credentialsManager();
    auto held = holder.runExclusively([released] { released.wait(); });
    auto renewal = manager->refresh();
    auto signIn = manager->login();
    waitForBrowser();
    followPage();
    // Once the code is exchanged and the token checked, the sign-in's store waits for the
    // queue behind the renewal.
    ASSERT_TRUE(QTest::qWaitFor([this] { return provider.authenticateBodies().size() == 1; }, 5000));
    QTest::qWait(200);
    release.set_value();
    resultOf(std::move(held));
    EXPECT_TRUE(errorAs<CredentialsManagerError>(failureOf(std::move(renewal))));
    resultOf(std::move(signIn));
    // The renewal's failure was about what was stored before; the sign-in's credentials stay.
    EXPECT_TRUE(manager->isAuthenticated());
    ASSERT_TRUE(storedSet());
    EXPECT_EQ(storedSet()->refreshToken(), QStringLiteral("refresh-1"));
}

TEST_F(AuthManagerTest, ASignInTheKeyringDoesNotKeepFailsAndStaysSignedOut)
{
    start();
    keychain->failWrites(QStringLiteral("The keyring is locked."));
    auto signIn = manager->login();
    waitForBrowser();
    followPage();
    const auto failure = failureOf(std::move(signIn));
    const auto error = errorAs<CredentialsManagerError>(failure);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ManagerCode::storeFailed);
    ASSERT_TRUE(error->cause());
    EXPECT_EQ(describe(error->cause()), QStringLiteral("The keyring is locked."));
    EXPECT_FALSE(manager->isAuthenticated());
    EXPECT_FALSE(manager->user());
    EXPECT_FALSE(stored());
}
