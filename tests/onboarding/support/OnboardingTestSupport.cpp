#include "core/runtime/Scheduler.h"
#include "tests/onboarding/support/OnboardingTestSupport.h"

#include "context/access/AccessibilityManager.h"
#include "core/json/JsonCoding.h"
#include "core/preferences/Preferences.h"
#include "signin/credentials/CredentialsArchive.h"
#include "signin/credentials/CredentialsStorage.h"
#include "signin/requests/TokenEndpointClient.h"
#include "signin/web/WebSignIn.h"
#include "signin/web/SignInQueue.h"
#include "signin/web/Transactions.h"
#include "tests/signin/support/SignInBrowser.h"
#include "tests/signin/support/TestSigningKey.h"
#include "tests/support/TaskResults.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace vx::test {

TestReadinessGate::TestReadinessGate(Preferences& preferences, AuthManager* auth, AccessibilityManager* accessibility)
    : preferences_(preferences)
    , auth_(auth)
    , accessibility_(accessibility)
{
    if (auth_)
        connect(auth_, &AuthManager::isAuthenticatedChanged, this, &TestReadinessGate::recompute);
    if (accessibility_)
        connect(accessibility_, &AccessibilityManager::isGrantedChanged, this, &TestReadinessGate::recompute);
    ready_ = isReady();
}

bool TestReadinessGate::isReady() const
{
    return auth_ && auth_->isAuthenticated() && accessibility_ && accessibility_->isGranted() && walkthroughCompleted();
}

bool TestReadinessGate::walkthroughCompleted() const
{
    return preferences_.boolean(QStringLiteral("walkthrough_completed"));
}

void TestReadinessGate::setWalkthroughCompleted(bool completed)
{
    ++writes_;
    preferences_.set(QStringLiteral("walkthrough_completed"), completed);
    Q_EMIT walkthroughCompletedChanged(completed);
    recompute();
}

void TestReadinessGate::recompute()
{
    const bool ready = isReady();
    if (ready == ready_)
        return;
    ready_ = ready;
    Q_EMIT isReadyChanged(ready);
}

SignInFixture::SignInFixture()
    : keychain_(std::make_shared<FakeKeychain>(QStringLiteral("com.vextaro.Vextaro")))
    , storage_(std::make_shared<KeychainCredentialsStorage>(keychain_))
    , builder_(provider.webSignIn(clock, redirect_, browser))
    , client_(provider.client())
{
}

SignInFixture::~SignInFixture()
{
    WebAuthentication::cancel();
    manager.reset();
    webAuthBarrier()->lower();
}

QString SignInFixture::tokenWith(const Json& changes) const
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

void SignInFixture::storeSignedIn(const Json& changes)
{
    keychain_->write(
        credentials_archive::archive(Credentials(tokenWith(changes), QStringLiteral("Bearer"), QStringLiteral("id-0"),
                                                 QStringLiteral("rt-0"), clock.now() + 1h)),
        QStringLiteral("credentials"));
    // The start-up renewal must keep the claims the test chose.
    const QString renewed = tokenWith(changes);
    provider.answerAuthenticate([this, renewed](const Json&) {
        ScriptedResponse response = provider.issueTokens();
        Json body = json::parse(response.body);
        body["access_token"] = renewed.toStdString();
        response.body = QByteArray::fromStdString(body.dump());
        return response;
    });
}

void SignInFixture::start()
{
    manager = std::make_unique<AuthManager>(AuthManager::Clients{builder_, client_, storage_, nullptr, nullptr, &clock});
    QSignalSpy userChanges(manager.get(), &AuthManager::userChanged);
    // The stored state is published, then again after the start-up renewal: nothing of the
    // start-up may still run when a test goes on (or ends).
    if (!QTest::qWaitFor([&] { return userChanges.count() >= 2; }, 10000))
        qWarning("the sign-in state was not published twice within 10 s");
}

bool SignInFixture::waitForBrowser()
{
    return QTest::qWaitFor([this] { return browser.isWaiting(); }, 5000);
}

bool SignInFixture::followPage()
{
    const auto location = resultOf(fetchRedirect(browser.latest()->pageURL));
    return location && browser.redirect(*location);
}

QUrl SignInFixture::pageURL() const
{
    return browser.latest() ? browser.latest()->pageURL : QUrl();
}

} // namespace vx::test
