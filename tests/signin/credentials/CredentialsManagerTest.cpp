#include "core/runtime/Log.h"
#include "platform/keychain/FakeKeychain.h"
#include "signin/credentials/Biometrics.h"
#include "signin/credentials/CredentialsArchive.h"
#include "signin/credentials/CredentialsManager.h"
#include "signin/credentials/CredentialsStorage.h"
#include "signin/records/SignInDates.h"
#include "signin/requests/TokenEndpointClient.h"
#include "tests/signin/support/FakeIdentityProvider.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QThread>

#include <mutex>
#include <set>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;
using ManagerCode = CredentialsManagerError::Code;

namespace {

// A storage that notes the threads it is called on and can refuse writes under some keys.
class RecordingStorage final : public CredentialsStorage {
public:
    std::optional<QByteArray> readEntry(const QString& key) override
    {
        std::lock_guard lock(mutex);
        threads.insert(QThread::currentThread()->objectName());
        ++reads;
        const auto found = items.constFind(key);
        return found == items.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
    }
    bool writeEntry(const QByteArray& data, const QString& key) override
    {
        std::lock_guard lock(mutex);
        if (refusedKeys.contains(key))
            return false;
        items.insert(key, data);
        return true;
    }
    bool removeEntry(const QString& key) override
    {
        std::lock_guard lock(mutex);
        return items.remove(key) > 0;
    }

    std::mutex mutex;
    QMap<QString, QByteArray> items;
    QStringList refusedKeys;
    std::set<QString> threads;
    int reads = 0;
};

class Prompt final : public LocalAuthenticationContext {
public:
    explicit Prompt(Reply reply) : reply_(std::move(reply)) {}
    bool canEvaluatePolicy(EvaluationPolicy) const override { return true; }
    QCoro::Task<Reply> evaluatePolicy(EvaluationPolicy, QString reason) const override
    {
        lastReason = reason;
        co_return reply_;
    }
    mutable QString lastReason;

private:
    Reply reply_;
};

class CredentialsManagerTest : public ::testing::Test {
protected:
    VirtualScheduler clock;
    FakeIdentityProvider provider{clock};
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>(QStringLiteral("com.vextaro.Vextaro"));
    std::shared_ptr<CredentialsStorage> storage = std::make_shared<KeychainCredentialsStorage>(keychain);
    CredentialsManager manager{provider.client(), QStringLiteral("credentials"), storage, clock};

    void storeSet(std::chrono::seconds lifetime, std::optional<QString> refreshToken = QStringLiteral("rt-0"),
                  std::optional<QString> scope = std::nullopt, QString idToken = QStringLiteral("id-0"))
    {
        ASSERT_TRUE(manager.store(Credentials(QStringLiteral("at-0"), QStringLiteral("Bearer"), idToken,
                                              std::move(refreshToken), clock.now() + lifetime, std::move(scope))));
    }
    std::optional<Credentials> stored() const { return manager.retrieveCredentials(); }
    size_t authenticateRequests() const { return provider.authenticateBodies().size(); }

    template <typename T>
    CredentialsManagerError managerError(QCoro::Task<T> task)
    {
        const auto error = errorAs<CredentialsManagerError>(failureOf(std::move(task)));
        if (!error)
            ADD_FAILURE() << "no credentials-manager error";
        return error.value_or(CredentialsManagerError::noCredentials());
    }

    void answerTokens(Json body)
    {
        provider.answerAuthenticate(
            [body](const Json&) { return ScriptedResponse::json(200, QByteArray::fromStdString(body.dump())); });
    }
};

} // namespace

TEST_F(CredentialsManagerTest, WithoutStoredCredentials)
{
    EXPECT_EQ(managerError(manager.credentials(std::nullopt, 30)), CredentialsManagerError::noCredentials());
    EXPECT_EQ(managerError(manager.renew()), CredentialsManagerError::noCredentials());
    EXPECT_FALSE(manager.canRenew());
    EXPECT_FALSE(manager.hasValid(0));
    EXPECT_EQ(authenticateRequests(), 0u);
    // An entry that is not our record counts as none.
    keychain->write("garbage", QStringLiteral("credentials"));
    EXPECT_EQ(managerError(manager.credentials()), CredentialsManagerError::noCredentials());
}

TEST_F(CredentialsManagerTest, HandsOutTheStoredSetWhileItCoversTheMinimumLifetime)
{
    storeSet(60s);
    EXPECT_EQ(resultOf(manager.credentials(std::nullopt, 30)).accessToken(), QStringLiteral("at-0"));
    storeSet(30s); // expiry exactly now + minTTL is still valid
    EXPECT_EQ(resultOf(manager.credentials(std::nullopt, 30)).accessToken(), QStringLiteral("at-0"));
    EXPECT_TRUE(manager.hasValid(30));
    EXPECT_FALSE(manager.hasValid(31));
    EXPECT_EQ(authenticateRequests(), 0u);

    storeSet(20s);
    const Credentials renewed = resultOf(manager.credentials(std::nullopt, 30));
    EXPECT_NE(renewed.accessToken(), QStringLiteral("at-0"));
    EXPECT_EQ(renewed.refreshToken(), QStringLiteral("refresh-1"));
    EXPECT_EQ(renewed.expiresIn(), clock.now() + 1h);
    EXPECT_EQ(renewed.recoveryCode(), std::nullopt);
    ASSERT_EQ(authenticateRequests(), 1u);
    EXPECT_EQ(provider.authenticateBodies()[0],
              Json({{"refresh_token", "rt-0"}, {"grant_type", "refresh_token"}, {"client_id", "client_test"}}));
    EXPECT_EQ(stored(), renewed);
}

TEST_F(CredentialsManagerTest, ScopeDecidesOnlyWhenBothAreKnown)
{
    struct Case {
        std::optional<QString> stored;
        std::optional<QString> requested;
        bool renews;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("openid"), false},
        {QStringLiteral("openid profile"), std::nullopt, false},
        {QStringLiteral("openid profile email"), QStringLiteral("email openid profile"), false},
        {QStringLiteral("openid profile"), QStringLiteral("PROFILE  openid"), false},
        {QStringLiteral("openid profile email"), QStringLiteral("openid"), true},
        {QStringLiteral("openid"), QStringLiteral("openid openid"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.stored.value_or(QStringLiteral("<none>")) + QStringLiteral(" / ")
                      + c.requested.value_or(QStringLiteral("<none>")))
                         .toStdString());
        storeSet(1h, QStringLiteral("rt-0"), c.stored);
        const size_t before = authenticateRequests();
        resultOf(manager.credentials(c.requested, 0));
        EXPECT_EQ(authenticateRequests() - before, c.renews ? 1u : 0u);
    }
    EXPECT_TRUE(CredentialsManager::scopeDiffers(QStringLiteral("a\tb"), QStringLiteral("a b")));
}

TEST_F(CredentialsManagerTest, RenewalNeedsARefreshToken)
{
    storeSet(-1s, std::nullopt);
    EXPECT_EQ(managerError(manager.credentials()), CredentialsManagerError::noRefreshToken());
    EXPECT_FALSE(manager.canRenew());
    storeSet(1h, std::nullopt, QStringLiteral("openid"));
    EXPECT_EQ(managerError(manager.credentials(QStringLiteral("openid profile"))),
              CredentialsManagerError::noRefreshToken());
    storeSet(1h, QString());
    EXPECT_TRUE(manager.canRenew()); // an empty refresh token still counts
    EXPECT_EQ(authenticateRequests(), 0u);
}

TEST_F(CredentialsManagerTest, ARenewalWithoutNewRefreshTokenKeepsTheOldOne)
{
    storeSet(-1s);
    answerTokens(Json{{"access_token", "at-1"}, {"token_type", "Bearer"}, {"expires_in", 3600}, {"scope", "openid"}});
    const Credentials renewed = resultOf(manager.credentials());
    EXPECT_EQ(renewed.refreshToken(), QStringLiteral("rt-0"));
    EXPECT_EQ(renewed.scope(), QStringLiteral("openid"));
    EXPECT_EQ(stored()->refreshToken(), QStringLiteral("rt-0"));
    EXPECT_EQ(stored()->accessToken(), QStringLiteral("at-1"));
}

TEST_F(CredentialsManagerTest, ARenewedSetShorterThanTheMinimumLifetimeIsRefused)
{
    storeSet(-1s);
    answerTokens(Json{{"access_token", "at-1"}, {"refresh_token", "rt-1"}, {"expires_in", 20.5}});
    const auto error = managerError(manager.credentials(std::nullopt, 30));
    EXPECT_EQ(error, CredentialsManagerError::largeMinTTL(30, 20));
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("The minTTL requested (30s) is greater than the lifetime of the renewed access token (20s). "
                             "Request a lower minTTL or increase the 'Token Expiration' value in the settings page of "
                             "your Pelorin API."));
    EXPECT_EQ(stored()->accessToken(), QStringLiteral("at-0"));
}

TEST_F(CredentialsManagerTest, ARenewedSetThatIsAlreadyOver)
{
    const double past = signin_dates::secondsSince1970(clock.now()) - 10;
    answerTokens(Json{{"access_token", "at-1"}, {"refresh_token", "rt-1"}, {"expires_at", past}});
    storeSet(-1s);
    // Asked for a lifetime: handed out and stored anyway.
    EXPECT_EQ(resultOf(manager.credentials(std::nullopt, 30)).accessToken(), QStringLiteral("at-1"));
    EXPECT_EQ(stored()->accessToken(), QStringLiteral("at-1"));
    // A forced renewal (minTTL 0) refuses it, and stores nothing.
    storeSet(1h);
    EXPECT_EQ(managerError(manager.renew()), CredentialsManagerError::largeMinTTL(0, -10));
    EXPECT_EQ(stored()->accessToken(), QStringLiteral("at-0"));
}

TEST_F(CredentialsManagerTest, ARefusedRenewalKeepsTheEntry)
{
    storeSet(-1s);
    provider.answerAuthenticate([](const Json&) {
        return ScriptedResponse::json(
            400, R"({"error":"invalid_grant","error_description":"Unknown or invalid refresh token."})");
    });
    const auto error = managerError(manager.credentials());
    EXPECT_EQ(error.code(), ManagerCode::renewFailed);
    const auto cause = errorAs<AuthenticationError>(error.cause());
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause->statusCode(), 400);
    EXPECT_TRUE(cause->isInvalidRefreshToken());
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("The credentials renewal failed. CAUSE: Unknown or invalid refresh token."));
    EXPECT_EQ(stored()->accessToken(), QStringLiteral("at-0"));
}

TEST_F(CredentialsManagerTest, AKeyringThatRefusesTheWrite)
{
    storeSet(-1s);
    QStringList warnings;
    log::setSink([&](const QString& line) { warnings << line; });
    keychain->failWrites(QStringLiteral("The keyring could not store the item: collection is locked"));
    const auto error = managerError(manager.credentials());
    log::setSink({});
    EXPECT_EQ(error, CredentialsManagerError::storeFailed());
    EXPECT_EQ(error.cause(), nullptr);
    EXPECT_EQ(stored()->accessToken(), QStringLiteral("at-0"));
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("[WARNING] KeychainCredentialsStorage: ")));
    // Nothing secret reaches the log.
    EXPECT_FALSE(warnings.join(QString()).contains(QStringLiteral("refresh-")));
}

TEST_F(CredentialsManagerTest, AKeyringThatCannotBeReadMeansSignedOut)
{
    storeSet(1h);
    keychain->failReads(QStringLiteral("The keyring could not be reached: no bus"));
    log::setSink([](const QString&) {});
    EXPECT_FALSE(manager.canRenew());
    EXPECT_EQ(managerError(manager.credentials()), CredentialsManagerError::noCredentials());
    log::setSink({});
}

TEST_F(CredentialsManagerTest, ConcurrentCallersShareOneRenewal)
{
    storeSet(-1s);
    provider.delayAuthenticate(150);
    const auto access = [this]() -> QCoro::Task<QString> {
        const Credentials credentials = co_await manager.credentials(std::nullopt, 30);
        co_return credentials.accessToken();
    };
    std::vector<QCoro::Task<QString>> callers;
    for (int i = 0; i < 5; ++i)
        callers.push_back(access());
    std::vector<QString> tokens;
    for (auto& caller : callers)
        tokens.push_back(resultOf(std::move(caller)));
    EXPECT_EQ(authenticateRequests(), 1u);
    for (const QString& token : tokens)
        EXPECT_EQ(token, tokens.front());
    EXPECT_EQ(stored()->refreshToken(), QStringLiteral("refresh-1"));
}

TEST_F(CredentialsManagerTest, ForcedRenewalsQueueBehindEachOther)
{
    storeSet(1h);
    provider.delayAuthenticate(50);
    auto first = manager.renew();
    auto second = manager.renew();
    const Credentials a = resultOf(std::move(first));
    const Credentials b = resultOf(std::move(second));
    const auto bodies = provider.authenticateBodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The second renewal read the entry the first one left: the rotated refresh token.
    EXPECT_EQ(bodies[0].at("refresh_token"), "rt-0");
    EXPECT_EQ(bodies[1].at("refresh_token"), "refresh-1");
    EXPECT_EQ(a.refreshToken(), QStringLiteral("refresh-1"));
    EXPECT_EQ(b.refreshToken(), QStringLiteral("refresh-2"));
}

TEST_F(CredentialsManagerTest, WorkRunsOnTheSerialQueueAndCallersResumeWhereTheyWere)
{
    auto recording = std::make_shared<RecordingStorage>();
    CredentialsManager onQueue(provider.client(), QStringLiteral("credentials"), recording, clock);
    ASSERT_TRUE(onQueue.store(
        Credentials(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("rt"), clock.now() - 1s)));
    QThread* resumedOn = nullptr;
    resultOf([&]() -> QCoro::Task<void> {
        co_await onQueue.credentials();
        resumedOn = QThread::currentThread();
    }());
    EXPECT_EQ(resumedOn, QThread::currentThread());
    EXPECT_EQ(onQueue.dispatchQueueName(), QStringLiteral("com.pelorin.credentialsmanager.serial"));
    EXPECT_TRUE(recording->threads.count(QStringLiteral("com.pelorin.credentialsmanager.serial")));
}

TEST_F(CredentialsManagerTest, RevocationRemovesTheEntry)
{
    resultOf(manager.revoke());
    EXPECT_TRUE(provider.server().requests().empty());

    storeSet(1h);
    provider.server().enqueue(ScriptedResponse::json(400, R"({"error":"invalid_request"})"));
    const auto error = managerError(manager.revoke());
    EXPECT_EQ(error.code(), ManagerCode::revokeFailed);
    EXPECT_NE(error.cause(), nullptr);
    EXPECT_TRUE(stored());

    provider.server().enqueue(ScriptedResponse::json(200, ""));
    resultOf(manager.revoke({{QStringLiteral("X-Trace"), QStringLiteral("t1")}}));
    EXPECT_FALSE(stored());
    const auto revocation = provider.server().requests().back();
    EXPECT_EQ(revocation.path(), QByteArray("/oauth/revoke"));
    EXPECT_EQ(revocation.header("X-Trace"), QByteArray("t1"));
    EXPECT_EQ(Json::parse(revocation.body.toStdString()).at("token"), "rt-0");
}

TEST_F(CredentialsManagerTest, APICredentialsAreCachedPerAudience)
{
    storeSet(1h);
    answerTokens(Json{{"access_token", "api-1"},
                      {"token_type", "Bearer"},
                      {"expires_in", 3600},
                      {"refresh_token", "rt-1"},
                      {"scope", "openid read"}});
    const QString audience = QStringLiteral("https://api.example.com/");
    const ApiCredentials first = resultOf(manager.apiCredentials(audience, QStringLiteral("read openid")));
    const ApiCredentials second = resultOf(manager.apiCredentials(audience, QStringLiteral("openid read")));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.accessToken, QStringLiteral("api-1"));
    ASSERT_EQ(authenticateRequests(), 1u);
    EXPECT_EQ(provider.authenticateBodies()[0].at("audience"), "https://api.example.com/");
    EXPECT_EQ(provider.authenticateBodies()[0].at("scope"), "read openid");
    EXPECT_TRUE(keychain->items().contains(audience));
    EXPECT_EQ(stored()->refreshToken(), QStringLiteral("rt-1"));

    resultOf(manager.apiCredentials(audience, QStringLiteral("openid read write")));
    EXPECT_EQ(authenticateRequests(), 2u);

    // An answer without scope caches an empty one; any later scope exchanges again.
    answerTokens(Json{{"access_token", "api-2"}, {"token_type", "Bearer"}, {"expires_in", 3600}});
    const QString other = QStringLiteral("https://other.example.com/");
    EXPECT_EQ(resultOf(manager.apiCredentials(other)).scope, QString());
    resultOf(manager.apiCredentials(other));
    EXPECT_EQ(authenticateRequests(), 3u);
    resultOf(manager.apiCredentials(other, QStringLiteral("openid")));
    EXPECT_EQ(authenticateRequests(), 4u);

    EXPECT_TRUE(manager.clear(other));
    EXPECT_FALSE(manager.clear(other));
}

TEST_F(CredentialsManagerTest, APIExchangeFailuresAndRefusedWrites)
{
    auto recording = std::make_shared<RecordingStorage>();
    CredentialsManager refusing(provider.client(), QStringLiteral("credentials"), recording, clock);
    ASSERT_TRUE(refusing.store(Credentials(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                           QStringLiteral("rt-0"), clock.now() + 1h)));
    recording->refusedKeys << QStringLiteral("https://api.example.com/");
    const auto error =
        errorAs<CredentialsManagerError>(failureOf(refusing.apiCredentials(QStringLiteral("https://api.example.com/"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, CredentialsManagerError::storeFailed());
    // The renewed set was stored before the refused write, with its rotated refresh token.
    EXPECT_EQ(refusing.retrieveCredentials()->refreshToken(), QStringLiteral("refresh-1"));

    provider.answerAuthenticate([](const Json&) { return ScriptedResponse::json(403, R"({"error":"access_denied"})"); });
    EXPECT_EQ(managerError(refusing.apiCredentials(QStringLiteral("https://b.example.com/"))).code(),
              ManagerCode::apiExchangeFailed);
    EXPECT_EQ(managerError(manager.apiCredentials(QStringLiteral("https://b.example.com/"))),
              CredentialsManagerError::noCredentials());
}

TEST_F(CredentialsManagerTest, SingleSignOnExchangeReplacesTheTokens)
{
    storeSet(1h);
    provider.answerAuthenticate([](const Json&) {
        return ScriptedResponse::json(200, R"({"access_token":"transfer","issued_token_type":"urn:session",)"
                                           R"("expires_in":60,"id_token":"id-new","refresh_token":"rt-new"})");
    });
    const SsoCredentials sso = resultOf(manager.ssoCredentials());
    EXPECT_EQ(sso.sessionTransferToken, QStringLiteral("transfer"));
    EXPECT_EQ(sso.expiresIn, clock.now() + 60s);
    const auto after = stored();
    EXPECT_EQ(after->idToken(), QStringLiteral("id-new"));
    EXPECT_EQ(after->refreshToken(), QStringLiteral("rt-new"));
    EXPECT_EQ(after->accessToken(), QStringLiteral("at-0"));
    EXPECT_EQ(after->expiresIn(), clock.now() + 1h);
    EXPECT_EQ(provider.authenticateBodies().back().at("audience"), "urn:127.0.0.1:session_transfer");

    provider.answerAuthenticate([](const Json&) { return ScriptedResponse::json(500, "down"); });
    EXPECT_EQ(managerError(manager.ssoCredentials()).code(), ManagerCode::ssoExchangeFailed);
}

TEST_F(CredentialsManagerTest, TheStoredUserComesFromTheIDToken)
{
    storeSet(1h, QStringLiteral("rt"), std::nullopt, QString());
    EXPECT_EQ(manager.user(), std::nullopt);
    storeSet(1h, QStringLiteral("rt"), std::nullopt, provider.accessToken());
    const auto user = manager.user();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->sub, QStringLiteral("user_01"));
    EXPECT_EQ(user->customClaims.at("sid"), "session_01");
}

TEST_F(CredentialsManagerTest, TheBiometricGate)
{
    storeSet(1h);
    CredentialsManager gated = manager;
    enableBiometrics(gated, QStringLiteral("Unlock your sign-in"), QStringLiteral("Cancel"));
    auto error = managerError(gated.credentials());
    EXPECT_EQ(error.code(), ManagerCode::biometricsFailed);
    const auto unavailable = errorAs<LocalAuthenticationError>(error.cause());
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(unavailable->code(), -6);
    // The gate only guards credentials(); renewals pass.
    EXPECT_NO_THROW(resultOf(gated.renew()));
    EXPECT_EQ(resultOf(manager.credentials()).tokenType(), QStringLiteral("Bearer"));

    auto cancelled = std::make_shared<Prompt>(LocalAuthenticationContext::Reply{
        true, std::make_exception_ptr(LocalAuthenticationError(LocalAuthenticationError::userCancel))});
    enableBiometrics(gated, QStringLiteral("Why"), std::nullopt, std::nullopt, EvaluationPolicy::deviceOwnerAuthentication,
                     cancelled);
    error = managerError(gated.credentials());
    EXPECT_EQ(errorAs<LocalAuthenticationError>(error.cause())->code(), -2);
    EXPECT_EQ(cancelled->lastReason, QStringLiteral("Why"));

    auto refused = std::make_shared<Prompt>(LocalAuthenticationContext::Reply{false, nullptr});
    enableBiometrics(gated, QStringLiteral("Why"), std::nullopt, std::nullopt, EvaluationPolicy::deviceOwnerAuthentication,
                     refused);
    EXPECT_EQ(errorAs<LocalAuthenticationError>(managerError(gated.credentials()).cause())->code(), -1);

    auto passed = std::make_shared<Prompt>(LocalAuthenticationContext::Reply{true, nullptr});
    enableBiometrics(gated, QStringLiteral("Why"), std::nullopt, std::nullopt, EvaluationPolicy::deviceOwnerAuthentication,
                     passed);
    EXPECT_EQ(resultOf(gated.credentials()).tokenType(), QStringLiteral("Bearer"));
}
