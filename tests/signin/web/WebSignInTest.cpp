// The web sign-in and sign-out with a browser played by the test (the fake web
// authenticator) against the fake identity provider on the loopback server: the authorize
// and logout URLs, the callback checks, the code exchange with the proof key and the check
// of the new token, the one-at-a-time barrier, cancellation and the time-out.
#include "core/runtime/Log.h"
#include "platform/http/FakeTransport.h"
#include "platform/webauth/FakeWebAuthenticator.h"
#include "platform/webauth/WebAuthSessionError.h"
#include "platform/keychain/FakeKeychain.h"
#include "signin/dpop/DPoPError.h"
#include "signin/dpop/SenderConstraint.h"
#include "signin/errors/AuthenticationError.h"
#include "signin/requests/Endpoints.h"
#include "signin/requests/TokenEndpointClient.h"
#include "signin/state/BundleConfiguration.h"
#include "signin/state/SignInFactories.h"
#include "signin/web/BrowserUserAgent.h"
#include "signin/web/WebSignIn.h"
#include "signin/web/QueryValues.h"
#include "signin/web/SignInQueue.h"
#include "signin/web/Transactions.h"
#include "tests/signin/support/FakeIdentityProvider.h"
#include "tests/signin/support/SignInBrowser.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;
using Code = WebAuthError::Code;
using Values = QMap<QString, QString>;

namespace {

const QRegularExpression base64URL43(QStringLiteral("^[A-Za-z0-9_-]{43}$"));

class WebSignInTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Nothing of one test may hold the process-wide gate for the next.
        WebAuthentication::cancel();
        webAuthBarrier()->lower();
    }

    std::shared_ptr<WebSignIn> makeBuilder() { return provider.webSignIn(clock, redirect, browser); }

    // Starts a sign-in in callback form; the result lands in `outcome`.
    void startSignIn()
    {
        outcome.reset();
        auth->start([this](LoginResult result) { outcome = std::move(result); });
    }
    bool waitForOutcome()
    {
        return QTest::qWaitFor([this] { return outcome.has_value(); }, 5000);
    }
    std::optional<WebAuthError> outcomeError() const
    {
        if (!outcome || !std::holds_alternative<WebAuthError>(*outcome))
            return std::nullopt;
        return std::get<WebAuthError>(*outcome);
    }
    Values pageQuery() const { return queryValues(browser.latest()->pageURL); }
    // The browser follows the authorize page at the provider and comes back where it is sent.
    void followAuthorizePage()
    {
        const auto location = resultOf(fetchRedirect(browser.latest()->pageURL));
        ASSERT_TRUE(location);
        ASSERT_TRUE(browser.redirect(*location));
    }
    QUrl callback(const QString& query) const
    {
        QUrl url = redirect;
        url.setQuery(query, QUrl::StrictMode);
        return url;
    }
    bool gateIsFree()
    {
        if (!webAuthBarrier()->raise())
            return false;
        webAuthBarrier()->lower();
        return true;
    }

    VirtualScheduler clock;
    FakeIdentityProvider provider{clock};
    FakeWebAuthenticator browser;
    QUrl redirect{QStringLiteral("vextaro-test://callback")};
    std::shared_ptr<WebSignIn> auth = makeBuilder();
    std::optional<LoginResult> outcome;
};

} // namespace

TEST_F(WebSignInTest, SignsInThroughTheBrowserWithTheProofKey)
{
    int closed = 0;
    auth->onClose([&] { ++closed; });
    auth->parameters({{QStringLiteral("screen_hint"), QStringLiteral("sign-up")}});
    startSignIn();
    ASSERT_TRUE(browser.isWaiting());
    EXPECT_EQ(TransactionStore::shared().current() != nullptr, true);

    const QUrl page = browser.latest()->pageURL;
    EXPECT_EQ(page.path(), QStringLiteral("/user_management/authorize"));
    const Values query = pageQuery();
    EXPECT_EQ(query.keys(), (QStringList{QStringLiteral("client_id"), QStringLiteral("code_challenge"),
                                         QStringLiteral("code_challenge_method"), QStringLiteral("provider"),
                                         QStringLiteral("redirect_uri"), QStringLiteral("response_type"),
                                         QStringLiteral("scope"), QStringLiteral("screen_hint"), QStringLiteral("state")}));
    EXPECT_EQ(query[QStringLiteral("client_id")], provider.clientId());
    EXPECT_EQ(query[QStringLiteral("code_challenge_method")], QStringLiteral("S256"));
    EXPECT_TRUE(base64URL43.match(query[QStringLiteral("code_challenge")]).hasMatch());
    EXPECT_TRUE(base64URL43.match(query[QStringLiteral("state")]).hasMatch());
    EXPECT_EQ(query[QStringLiteral("scope")], QStringLiteral("openid profile email offline_access"));
    EXPECT_EQ(query[QStringLiteral("response_type")], QStringLiteral("code"));
    EXPECT_EQ(query[QStringLiteral("redirect_uri")], QStringLiteral("vextaro-test://callback"));
    EXPECT_EQ(query[QStringLiteral("provider")], QStringLiteral("authkit"));
    EXPECT_EQ(query[QStringLiteral("screen_hint")], QStringLiteral("sign-up"));
    EXPECT_FALSE(query.contains(QStringLiteral("pelorinClient")));

    followAuthorizePage();
    // The browser part is over before the code is exchanged.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(TransactionStore::shared().current(), nullptr);
    ASSERT_TRUE(waitForOutcome());
    ASSERT_TRUE(std::holds_alternative<Credentials>(*outcome)) << outcomeError()->localizedDescription().toStdString();
    const Credentials credentials = std::get<Credentials>(*outcome);
    EXPECT_EQ(credentials.refreshToken(), QStringLiteral("refresh-1"));
    EXPECT_EQ(provider.keySetRequests(), 1);
    const Json exchange = provider.authenticateBodies().at(0);
    EXPECT_EQ(exchange["grant_type"], "authorization_code");
    EXPECT_EQ(exchange["redirect_uri"], "vextaro-test://callback");
    EXPECT_TRUE(base64URL43.match(QString::fromStdString(exchange["code_verifier"].get<std::string>())).hasMatch());
    EXPECT_TRUE(gateIsFree());

    // The builder keeps what was merged into it: a later sign-in asks for sign-up again,
    // with a new verifier and state.
    startSignIn();
    EXPECT_EQ(pageQuery()[QStringLiteral("screen_hint")], QStringLiteral("sign-up"));
    EXPECT_NE(pageQuery()[QStringLiteral("state")], query[QStringLiteral("state")]);
    EXPECT_NE(pageQuery()[QStringLiteral("code_challenge")], query[QStringLiteral("code_challenge")]);
}

TEST_F(WebSignInTest, AsynchronousFormsReturnOrThrow)
{
    auto signIn = auth->start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return browser.isWaiting(); }, 5000));
    followAuthorizePage();
    EXPECT_EQ(resultOf(std::move(signIn)).refreshToken(), QStringLiteral("refresh-1"));

    auto signOut = auth->clearSession(QStringLiteral("session_01"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return browser.isWaiting(); }, 5000));
    WebAuthentication::cancel();
    const auto error = errorAs<WebAuthError>(failureOf(std::move(signOut)));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, WebAuthError::userCancelled());
}

TEST_F(WebSignInTest, AuthorizeURLFollowsTheBuildersSettings)
{
    struct Case {
        const char* name;
        std::function<void(WebAuth&)> configure;
        Values expected; // entries the query must hold
        QStringList absent = {};
    };
    const Case cases[] = {
        {"scope gets openid",
         [](WebAuth& a) {
             a.parameters({{QStringLiteral("scope"), QStringLiteral("profile")}});
         },
         {{QStringLiteral("scope"), QStringLiteral("openid profile")}}},
        {"scope operation",
         [](WebAuth& a) { a.scope(QStringLiteral("openid email")); },
         {{QStringLiteral("scope"), QStringLiteral("openid email")}}},
        {"provider is always authkit",
         [](WebAuth& a) {
             a.parameters({{QStringLiteral("provider"), QStringLiteral("google")}});
         },
         {{QStringLiteral("provider"), QStringLiteral("authkit")}}},
        {"given state is sent",
         [](WebAuth& a) { a.state(QStringLiteral("fixed-state")); },
         {{QStringLiteral("state"), QStringLiteral("fixed-state")}}},
        {"nonce, organization and max age",
         [](WebAuth& a) { a.nonce(QStringLiteral("n-1")).organization(QStringLiteral("org_1")).maxAge(300); },
         {{QStringLiteral("nonce"), QStringLiteral("n-1")},
          {QStringLiteral("organization"), QStringLiteral("org_1")},
          {QStringLiteral("max_age"), QStringLiteral("300")}}},
        {"invitation link",
         [](WebAuth& a) {
             a.invitationURL(QUrl(QStringLiteral("https://app.example/invite?invitation=inv_1&organization=org_2&x=y")));
         },
         {{QStringLiteral("invitation"), QStringLiteral("inv_1")},
          {QStringLiteral("organization"), QStringLiteral("org_2")}},
         {QStringLiteral("x")}},
        {"connection, audience, connection scope",
         [](WebAuth& a) {
             a.connection(QStringLiteral("c")).audience(QStringLiteral("aud")).connectionScope(QStringLiteral("cs"));
         },
         {{QStringLiteral("connection"), QStringLiteral("c")},
          {QStringLiteral("audience"), QStringLiteral("aud")},
          {QStringLiteral("connection_scope"), QStringLiteral("cs")}}},
        {"no nonce by default",
         [](WebAuth&) {},
         {},
         {QStringLiteral("nonce"), QStringLiteral("organization"), QStringLiteral("max_age"), QStringLiteral("dpop_jkt")}},
    };
    for (const Case& c : cases) {
        auth = makeBuilder();
        c.configure(*auth);
        startSignIn();
        ASSERT_TRUE(browser.isWaiting()) << c.name;
        const Values query = pageQuery();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(query.value(it.key()), it.value()) << c.name << " " << it.key().toStdString();
        for (const QString& name : c.absent)
            EXPECT_FALSE(query.contains(name)) << c.name << " " << name.toStdString();
        WebAuthentication::cancel();
    }

    // A "+" in a value travels as "%2B", never as a space.
    auth = makeBuilder();
    auth->parameters({{QStringLiteral("login_hint"), QStringLiteral("a+b@example.com")}});
    startSignIn();
    const QString raw = browser.latest()->pageURL.query(QUrl::FullyEncoded);
    EXPECT_TRUE(raw.contains(QStringLiteral("login_hint=a%2Bb%40example.com"))) << raw.toStdString();
    EXPECT_FALSE(raw.contains(QLatin1Char('+')));
    EXPECT_EQ(pageQuery()[QStringLiteral("login_hint")], QStringLiteral("a+b@example.com"));
    WebAuthentication::cancel();

    // An override replaces the authorize endpoint.
    auth = makeBuilder();
    auth->authorizeURL(QUrl(QStringLiteral("https://login.example/custom/authorize")));
    startSignIn();
    EXPECT_EQ(browser.latest()->pageURL.toString(QUrl::RemoveQuery),
              QStringLiteral("https://login.example/custom/authorize"));
}

TEST_F(WebSignInTest, WithAKeyTheAuthorizeURLCarriesItsThumbprint)
{
    auto keychain = std::make_shared<FakeKeychain>();
    const auto store =
        std::make_shared<KeychainKeyStore>(QStringLiteral("com.vextaro.test"), KeychainKeyStore::keyringCalls(keychain));
    const auto dpop = std::make_shared<DPoPSenderConstraint>(QStringLiteral("com.vextaro.test"), store, clock);
    auth = makeBuilder();
    auth->setDPoP(dpop);
    startSignIn();
    ASSERT_TRUE(browser.isWaiting());
    // The key is made for the thumbprint.
    EXPECT_EQ(keychain->items().size(), 1);
    EXPECT_EQ(pageQuery().value(QStringLiteral("dpop_jkt")), store->privateKey().publicKey().thumbprint());
    EXPECT_EQ(pageQuery().value(QStringLiteral("dpop_jkt")).size(), 43);
    WebAuthentication::cancel();

    // A key store failure ends the sign-in before the browser opens.
    keychain->failReads(QStringLiteral("no keyring"));
    auth = makeBuilder();
    auth->setDPoP(dpop);
    startSignIn();
    ASSERT_TRUE(outcomeError());
    EXPECT_EQ(outcomeError()->code(), Code::other);
    EXPECT_TRUE(DPoPError::matches(
        outcomeError()->cause(),
        DPoPError(DPoPError::Code::keychainOperationFailed,
                  QStringLiteral("Unable to retrieve the private key from the Keychain. OSStatus: -25291."))));
    EXPECT_FALSE(browser.isWaiting());
    EXPECT_TRUE(gateIsFree());
}

TEST_F(WebSignInTest, FailuresBeforeTheBrowserOpensLowerTheGate)
{
    struct Case {
        const char* name;
        std::function<void(WebSignIn&)> configure;
        WebAuthError expected;
    };
    const Case cases[] = {
        {"invitation without organization",
         [](WebSignIn& a) { a.invitationURL(QUrl(QStringLiteral("https://app.example/i?invitation=inv_1&organization"))); },
         WebAuthError::invalidInvitationURL(QStringLiteral("https://app.example/i?invitation=inv_1&organization"))},
        {"invitation without query", [](WebSignIn& a) { a.invitationURL(QUrl(QStringLiteral("https://app.example/i"))); },
         WebAuthError::invalidInvitationURL(QStringLiteral("https://app.example/i"))},
        {"authorize base that is no URL", [](WebSignIn& a) { a.authorizeURL(QUrl(QStringLiteral("relative/path"))); },
         WebAuthError::unknown(QStringLiteral("Unable to build authorize URL with base URL: relative/path."))},
    };
    for (const Case& c : cases) {
        auth = makeBuilder();
        c.configure(*auth);
        startSignIn();
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcomeError(), c.expected) << c.name;
        EXPECT_FALSE(browser.isWaiting()) << c.name;
        EXPECT_EQ(TransactionStore::shared().current(), nullptr) << c.name;
        EXPECT_TRUE(gateIsFree()) << c.name;
    }

    // The secure random source failing fails the sign-in: no weaker state or verifier.
    auth = makeBuilder();
    auth->setRandomSource([](unsigned char*, std::size_t) { return false; });
    startSignIn();
    ASSERT_TRUE(outcomeError());
    EXPECT_EQ(outcomeError()->code(), Code::other);
    EXPECT_TRUE(outcomeError()->localizedDescription().contains(QStringLiteral("secure random source")));
    EXPECT_TRUE(gateIsFree());
}

TEST_F(WebSignInTest, OneSignInOrSignOutAtATime)
{
    startSignIn();
    ASSERT_TRUE(browser.isWaiting());
    const auto first = browser.latest();

    std::optional<LoginResult> second;
    makeBuilder()->start([&](LoginResult result) { second = std::move(result); });
    ASSERT_TRUE(second);
    EXPECT_EQ(std::get<WebAuthError>(*second), WebAuthError::transactionActiveAlready());

    WebAuthResult signOut = WebAuthError::other();
    auth->clearSession(QStringLiteral("session_01"), [&](WebAuthResult result) { signOut = result; });
    EXPECT_EQ(signOut, WebAuthError::transactionActiveAlready());

    // The first goes on untouched.
    EXPECT_EQ(browser.latest(), first);
    EXPECT_TRUE(browser.isWaiting());
    EXPECT_FALSE(outcome);
    followAuthorizePage();
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(std::holds_alternative<Credentials>(*outcome));
}

TEST_F(WebSignInTest, CancellingOrTimingOutFreesTheGate)
{
    startSignIn();
    WebAuthentication::cancel();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcomeError(), WebAuthError::userCancelled());
    EXPECT_TRUE(browser.latest()->cancelled);
    EXPECT_EQ(TransactionStore::shared().current(), nullptr);
    EXPECT_TRUE(gateIsFree());

    // A browser that never comes back: the attempt ends after fifteen minutes.
    startSignIn();
    clock.advance(BrowserUserAgent::defaultTimeout - 1s);
    EXPECT_FALSE(outcome);
    clock.advance(1s);
    ASSERT_TRUE(outcomeError());
    EXPECT_EQ(outcomeError()->code(), Code::other);
    const auto cause = errorAs<WebAuthSessionError>(outcomeError()->cause());
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause->kind(), WebAuthSessionError::Kind::timedOut);
    EXPECT_TRUE(browser.latest()->cancelled);
    EXPECT_EQ(TransactionStore::shared().current(), nullptr);
    EXPECT_TRUE(gateIsFree());

    // A late redirect finds nothing waiting.
    EXPECT_FALSE(WebAuthentication::resume(callback(QStringLiteral("code=late"))));

    // A finished sign-in leaves no time-out behind.
    startSignIn();
    followAuthorizePage();
    ASSERT_TRUE(waitForOutcome());
    outcome.reset();
    clock.advance(BrowserUserAgent::defaultTimeout);
    EXPECT_FALSE(outcome);
}

TEST_F(WebSignInTest, BrowserOutcomesBecomeWebAuthErrors)
{
    struct Case {
        const char* name;
        std::function<void(FakeWebAuthenticator&)> play;
        std::function<bool(const WebAuthError&)> check;
    };
    const Case cases[] = {
        {"user gave up",
         [](FakeWebAuthenticator& b) {
             b.fail(std::make_exception_ptr(WebAuthSessionError(WebAuthSessionError::Kind::canceledLogin)));
         },
         [](const WebAuthError& e) { return e == WebAuthError::userCancelled(); }},
        {"session error",
         [](FakeWebAuthenticator& b) {
             b.fail(std::make_exception_ptr(WebAuthSessionError(WebAuthSessionError::Kind::cannotReceiveRedirect)));
         },
         [](const WebAuthError& e) {
             return e.code() == Code::other && errorAs<WebAuthSessionError>(e.cause())
                    && errorAs<WebAuthSessionError>(e.cause())->kind() == WebAuthSessionError::Kind::cannotReceiveRedirect;
         }},
        {"neither URL nor error", [](FakeWebAuthenticator& b) { b.endWithNothing(); },
         [](const WebAuthError& e) {
             return e == WebAuthError::unknown(QStringLiteral("ASWebAuthenticationSession failed"));
         }},
    };
    for (const Case& c : cases) {
        startSignIn();
        c.play(browser);
        ASSERT_TRUE(outcomeError()) << c.name;
        EXPECT_TRUE(c.check(*outcomeError())) << c.name << ": " << outcomeError()->localizedDescription().toStdString();
        EXPECT_TRUE(gateIsFree()) << c.name;
    }

    // No browser on the desktop.
    browser.refuseToOpen(true);
    startSignIn();
    ASSERT_TRUE(waitForOutcome());
    ASSERT_TRUE(outcomeError());
    EXPECT_EQ(outcomeError()->code(), Code::other);
    EXPECT_TRUE(gateIsFree());
}

TEST_F(WebSignInTest, TheCallbackIsCheckedBeforeAnyExchange)
{
    struct Case {
        const char* name;
        QString callbackText; // STATE stands for the state that was sent
        std::function<bool(const WebAuthError&)> check;
        bool handled;
    };
    const Case cases[] = {
        {"another state", QStringLiteral("vextaro-test://callback?code=c1&state=forged"),
         [](const WebAuthError& e) {
             // The authorization code stays out of the error text.
             return e
                        == WebAuthError::unknown(
                            QStringLiteral("Invalid callback URL: vextaro-test://callback?code=<REDACTED>&state=forged"))
                    && !e.localizedDescription().contains(QStringLiteral("c1"));
         },
         false},
        {"no state", QStringLiteral("vextaro-test://callback?code=c1"),
         [](const WebAuthError& e) { return e.code() == Code::unknown; }, false},
        {"the query's state wins over the fragment's",
         QStringLiteral("vextaro-test://callback?state=forged#state=STATE&code=c1"),
         [](const WebAuthError& e) { return e.code() == Code::unknown; }, false},
        {"error answer", QStringLiteral("vextaro-test://callback?error=access_denied&error_description=Denied&state=STATE"),
         [](const WebAuthError& e) {
             const auto cause = errorAs<AuthenticationError>(e.cause());
             return e.code() == Code::other && cause && cause->statusCode() == 302
                    && cause->code() == QStringLiteral("access_denied") && cause->info().text("state")
                    && cause->info().values()["statusCode"] == 302
                    && cause->localizedDescription() == QStringLiteral("Denied");
         },
         true},
        {"error in the fragment, state in the query",
         QStringLiteral("vextaro-test://callback?state=STATE#error=login_required&state=other"),
         [](const WebAuthError& e) { return e.code() == Code::other; }, true},
        {"no code", QStringLiteral("vextaro-test://callback?state=STATE&foo=bar"),
         [](const WebAuthError& e) {
             return e.code() == Code::noAuthorizationCode
                    && e.values().value(QStringLiteral("foo")) == QStringLiteral("bar");
         },
         true},
    };
    for (const Case& c : cases) {
        startSignIn();
        const QString state = pageQuery()[QStringLiteral("state")];
        QString text = c.callbackText;
        text.replace(QStringLiteral("STATE"), state);
        ASSERT_TRUE(browser.redirect(QUrl(text))) << c.name;
        ASSERT_TRUE(outcomeError()) << c.name;
        EXPECT_TRUE(c.check(*outcomeError())) << c.name << ": " << outcomeError()->localizedDescription().toStdString();
        EXPECT_TRUE(browser.latest()->cancelled || browser.latest()->completed) << c.name;
        EXPECT_TRUE(gateIsFree()) << c.name;
    }
    EXPECT_TRUE(provider.authenticateBodies().empty());
}

TEST_F(WebSignInTest, ExchangeAndTokenFailures)
{
    struct Case {
        const char* name;
        std::function<ScriptedResponse(const Json&)> answer;
        std::function<bool(const WebAuthError&)> check;
    };
    const auto token = [this](Json claims, const TestSigningKey& key) {
        const Json body{{"access_token", key.sign(claims).toStdString()},
                        {"token_type", "Bearer"},
                        {"id_token", "id"},
                        {"refresh_token", "r"},
                        {"expires_in", 3600}};
        return ScriptedResponse::json(200, QByteArray::fromStdString(body.dump()));
    };
    const Case cases[] = {
        {"unauthorized",
         [](const Json&) {
             return ScriptedResponse::json(401, R"({"error":"unauthorized","error_description":"Unauthorized"})");
         },
         [](const WebAuthError& e) { return e == WebAuthError::pkceNotAllowed(); }},
        {"refused code",
         [](const Json&) {
             return ScriptedResponse::json(400, R"({"error":"invalid_grant","error_description":"Bad code"})");
         },
         [](const WebAuthError& e) {
             const auto cause = errorAs<AuthenticationError>(e.cause());
             return e.code() == Code::other && cause && cause->statusCode() == 400
                    && cause->code() == QStringLiteral("invalid_grant");
         }},
        {"token signed by another key", [&](const Json&) { return token(provider.claims(), otherTestKey()); },
         [](const WebAuthError& e) { return e.code() == Code::idTokenValidationFailed && e.cause(); }},
        {"token of another issuer",
         [&](const Json&) {
             Json claims = provider.claims();
             claims["iss"] = "https://elsewhere.example/";
             return token(claims, primaryTestKey());
         },
         [](const WebAuthError& e) { return e.code() == Code::idTokenValidationFailed; }},
        {"expired token", [&](const Json&) { return token(provider.claims(-120), primaryTestKey()); },
         [](const WebAuthError& e) { return e.code() == Code::idTokenValidationFailed; }},
    };
    for (const Case& c : cases) {
        provider.answerAuthenticate(c.answer);
        startSignIn();
        followAuthorizePage();
        ASSERT_TRUE(waitForOutcome()) << c.name;
        ASSERT_TRUE(outcomeError()) << c.name;
        EXPECT_TRUE(c.check(*outcomeError())) << c.name << ": " << outcomeError()->localizedDescription().toStdString();
        EXPECT_TRUE(gateIsFree()) << c.name;
    }
}

TEST_F(WebSignInTest, CallbackValues)
{
    struct Case {
        const char* url;
        Values expected;
    };
    const auto grantHolder = auth->makeGrant(redirect);
    const Pkce& grant = *grantHolder;
    const Case cases[] = {
        {"x://cb?code=B#code=A&state=S",
         {{QStringLiteral("code"), QStringLiteral("B")}, {QStringLiteral("state"), QStringLiteral("S")}}},
        {"x://cb#a=1&bad&two=2=3&code=", {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("code"), QString()}}},
        {"x://cb?code=1&code#code=F", {{QStringLiteral("code"), QStringLiteral("F")}}},
        {"x://cb#v=a%26b%3Dc", {{QStringLiteral("v"), QStringLiteral("a")}, {QStringLiteral("b"), QStringLiteral("c")}}},
        {"x://cb?a=%2B+", {{QStringLiteral("a"), QStringLiteral("++")}}},
        {"x://cb", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grant.values(QUrl(QString::fromUtf8(c.url))), c.expected) << c.url;

    // Without a code nothing is sent.
    std::optional<LoginResult> result;
    grant.credentials({}, [&](LoginResult r) { result = std::move(r); });
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<WebAuthError>(*result), WebAuthError::noAuthorizationCode());
    EXPECT_TRUE(provider.authenticateBodies().empty());
}

TEST_F(WebSignInTest, VerifierAndChallenge)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(Pkce::makeCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    for (int i = 0; i < 20; ++i) {
        const auto grant = auth->makeGrant(redirect);
        EXPECT_TRUE(base64URL43.match(grant->verifier()).hasMatch());
        EXPECT_EQ(grant->defaults().value(QStringLiteral("code_challenge")), Pkce::makeCodeChallenge(grant->verifier()));
        EXPECT_EQ(grant->leeway(), 60000);
        EXPECT_EQ(grant->issuer(), provider.issuer());
        EXPECT_TRUE(base64URL43.match(auth->generateDefaultState()).hasMatch());
    }
}

TEST_F(WebSignInTest, SignOutOpensTheLogoutPageAndEndsOnAnyRedirect)
{
    struct Case {
        QString sessionId;
        QString clientId;
        QString redirectText;
        QString rawQuery;
    };
    const Case cases[] = {
        {QStringLiteral("session_01"), QStringLiteral("client_test"), QStringLiteral("vextaro-test://callback"),
         QStringLiteral("return_to=vextaro-test%3A%2F%2Fcallback&client_id=client_test&session_id=session_01")},
        {QStringLiteral("s 2+&"), QStringLiteral("c1"), QStringLiteral("http://127.0.0.1:8789/callback?x=1"),
         QStringLiteral("return_to=http%3A%2F%2F127.0.0.1%3A8789%2Fcallback%3Fx%3D1&client_id=c1&session_id=s%202%2B%26")},
    };
    for (const Case& c : cases) {
        auto builder =
            std::dynamic_pointer_cast<WebSignIn>(webAuth(c.clientId, provider.domain().toString(), provider.transport()));
        builder->setUserManagementBase(provider.userManagementBase());
        builder->redirectURL(QUrl(c.redirectText));
        builder->provider(BrowserUserAgent::provider(QUrl(c.redirectText), true, {}, browser, clock));
        WebAuthResult result = WebAuthError::other();
        bool called = false;
        builder->clearSession(c.sessionId, [&](WebAuthResult r) {
            called = true;
            result = r;
        });
        ASSERT_TRUE(browser.isWaiting());
        const QUrl page = browser.latest()->pageURL;
        EXPECT_EQ(page.toString(QUrl::RemoveQuery),
                  provider.userManagementBase().toString() + QStringLiteral("/sessions/logout"));
        EXPECT_EQ(page.query(QUrl::FullyEncoded), c.rawQuery);
        // The provider sends the browser back to return_to; any redirect ends the sign-out.
        EXPECT_EQ(resultOf(fetchRedirect(page)), QUrl(c.redirectText));
        EXPECT_EQ(provider.logoutQueries().back().value(QStringLiteral("session_id")), c.sessionId);
        browser.redirect(QUrl(QStringLiteral("vextaro-test://anything")));
        EXPECT_TRUE(called);
        EXPECT_EQ(result, std::nullopt);
        EXPECT_TRUE(gateIsFree());
    }

    WebAuthResult cancelled;
    auth->clearSession(QStringLiteral("s"), [&](WebAuthResult r) { cancelled = r; });
    WebAuthentication::cancel();
    EXPECT_EQ(cancelled, WebAuthError::userCancelled());
    EXPECT_TRUE(gateIsFree());
}

TEST_F(WebSignInTest, RedirectURLAndFactories)
{
    // Without a redirect URL of its own the builder makes one from the bundle identifier.
    auto builder = std::dynamic_pointer_cast<WebSignIn>(
        webAuth(QStringLiteral("c1"), QStringLiteral("id.example/tenant"), std::make_shared<http::FakeTransport>()));
    EXPECT_EQ(builder->url(), QUrl(QStringLiteral("https://id.example/tenant/")));
    ASSERT_TRUE(builder->redirectURL());
    EXPECT_EQ(builder->redirectURL()->toString(),
              QStringLiteral("com.vextaro.vextaro://id.example/tenant/macos/com.vextaro.Vextaro/callback"));
    // The issuer comes from the user-management base, not the domain.
    EXPECT_EQ(builder->issuer(), defaultUserManagementBase().toString() + QStringLiteral("/c1"));
    EXPECT_EQ(builder->leeway(), 60000);
    EXPECT_FALSE(builder->ephemeralSession());

    auto twin = std::dynamic_pointer_cast<WebSignIn>(webAuth(
        QStringLiteral("c1"), QStringLiteral("https://id.example/tenant/"), std::make_shared<http::FakeTransport>()));
    EXPECT_NE(builder, twin);
    EXPECT_EQ(twin->url(), builder->url());
    EXPECT_EQ(&twin->storage(), &builder->storage());
    EXPECT_EQ(twin->barrier(), builder->barrier());

    auto client = std::dynamic_pointer_cast<TokenEndpointClient>(
        authentication(QStringLiteral("c1"), QStringLiteral("id.example"), std::make_shared<http::FakeTransport>()));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->url(), QUrl(QStringLiteral("https://id.example/")));
    EXPECT_FALSE(client->telemetry().enabled);
    EXPECT_THROW(
        webAuth(QStringLiteral("c1"), QStringLiteral("bad domain with spaces"), std::make_shared<http::FakeTransport>()),
        Error);
}

TEST_F(WebSignInTest, ConfigurationFile)
{
    QTemporaryDir bundle;
    std::vector<QString> lines;
    log::setSink([&](const QString& line) { lines.push_back(line); });
    const QDir folder(bundle.path());
    EXPECT_EQ(readBundleConfiguration(folder), std::nullopt);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], QStringLiteral("Missing Pelorin.plist file with 'ClientId' and 'Domain' entries in main bundle!"));

    const auto write = [&](const QByteArray& entries) {
        QFile file(folder.filePath(QStringLiteral("Pelorin.plist")));
        file.open(QIODevice::WriteOnly);
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries
                   + "</dict></plist>\n");
    };
    write("<key>ClientId</key><string>c1</string><key>Domain</key><string>id.example</string><key>Other</key><true/>");
    EXPECT_EQ(readBundleConfiguration(folder), std::make_pair(QStringLiteral("c1"), QStringLiteral("id.example")));
    ASSERT_TRUE(authentication(std::make_shared<http::FakeTransport>(), folder));
    EXPECT_EQ(authentication(std::make_shared<http::FakeTransport>(), folder)->clientId(), QStringLiteral("c1"));

    lines.clear();
    write("<key>ClientId</key><string>c1</string><key>Domain</key><integer>7</integer>");
    EXPECT_EQ(readBundleConfiguration(folder), std::nullopt);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], QStringLiteral("Pelorin.plist file at ") + folder.filePath(QStringLiteral("Pelorin.plist"))
                            + QStringLiteral(" is missing 'ClientId' and/or 'Domain' entries!"));
    EXPECT_EQ(lines[1], QStringLiteral("File currently has the following entries: [\"ClientId\": \"c1\", \"Domain\": 7]"));
    EXPECT_EQ(webAuth(std::make_shared<http::FakeTransport>(), folder), nullptr);
    log::setSink({});
}
