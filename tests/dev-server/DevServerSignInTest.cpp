// The sign-in as the application runs it, against the development server's identity
// provider: the desktop's URL opener ("xdg-open" first on PATH, handing the local page it gets
// to a browser played by the test that presses the page's "Sign in" button), the loopback listener, the real keyring; then
// the server API with the token it gave, a renewal, and the sign-out that ends the session.
#include "core/crypto/Base64Url.h"
#include "core/crypto/Sha256.h"
#include "core/ids/ObjectId.h"
#include "core/runtime/Async.h"
#include "signin/requests/TokenEndpointClient.h"
#include "signin/requests/SignInTransport.h"
#include "signin/state/AuthManager.h"
#include "signin/state/SignInFactories.h"
#include "signin/web/WebSignIn.h"
#include "signin/web/SignInQueue.h"
#include "signin/web/Transactions.h"
#include "tests/dev-server/DevServerClient.h"
#include "tests/support/DesktopOpener.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

using namespace vx;
using namespace vx::test;

namespace {

struct BrowserPage {
    int status = 0;
    QByteArray location;
    QByteArray body;
};

// The user's browser: it shows each page it is given, presses the "Sign in" button of the
// sign-in page and follows the redirects back to the application.
class SignInBrowser : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
    std::vector<QString> buttonsPressed;
    std::vector<QByteArray> finalPages; // where each round trip ended

public Q_SLOTS:
    void openUrl(const QUrl& url)
    {
        opened.push_back(url);
        detach(visit(url), "SignInBrowser");
    }

private:
    QCoro::Task<BrowserPage> load(QUrl url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network_.get(request));
        co_await reply.get();
        co_return BrowserPage{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                              reply->rawHeader("Location"), reply->readAll()};
    }

    // Follows redirects and presses the sign-in button; the first other page is where the
    // round trip ends (the application's listener).
    QCoro::Task<void> visit(QUrl url)
    {
        static const QRegularExpression button(
            QStringLiteral("<a [^>]*id=\"sign-in\"[^>]*href=\"([^\"]*)\"[^>]*>([^<]*)</a>"));
        for (int hops = 0; hops < 6; ++hops) {
            const BrowserPage page = co_await load(url);
            if (page.status >= 300 && page.status < 400) {
                url = url.resolved(QUrl::fromEncoded(page.location, QUrl::StrictMode));
                continue;
            }
            const auto match = button.match(QString::fromUtf8(page.body));
            if (!match.hasMatch()) {
                finalPages.push_back(page.body);
                co_return;
            }
            buttonsPressed.push_back(match.captured(2));
            QString href = match.captured(1);
            href.replace(QLatin1String("&amp;"), QLatin1String("&"));
            url = url.resolved(QUrl(href, QUrl::StrictMode));
        }
    }

    QNetworkAccessManager network_;
};

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class DevServerSignIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        installationId();
        // The browser reads the page it is handed and goes where it leads.
        QObject::connect(&xdgOpen, &FakeXdgOpen::handed, &browser, [this](const QString& argument) {
            if (const auto page = followLocalPage(argument))
                browser.openUrl(*page);
        });
        const std::shared_ptr<http::ClientTransport> transport = makeSignInTransport();
        const QString domain = server.identityOrigin().toString();
        auto builder = std::dynamic_pointer_cast<WebSignIn>(webAuth(server.options().clientId, domain, transport));
        builder->setUserManagementBase(server.userManagementBase());
        builder->issuer(server.issuer());
        builder->redirectURL(redirect);
        auto client =
            std::dynamic_pointer_cast<TokenEndpointClient>(authentication(server.options().clientId, domain, transport));
        client->setUserManagementBase(server.userManagementBase());
        manager = std::make_unique<AuthManager>(AuthManager::Clients{builder, client, {}, {}, {}});
        ASSERT_TRUE(QTest::qWaitFor([this] { return manager->isLoaded(); }, 10000));
    }
    void TearDown() override
    {
        WebAuthentication::cancel();
        webAuthBarrier()->lower();
    }

    QString listWith(const QString& token)
    {
        *api.token = token;
        auto output = resultOf(api.client.v1_listConversations({}));
        return output.ok() ? QStringLiteral("ok") : QStringLiteral("undocumented %1").arg(output.undocumented()->statusCode);
    }

    devserver::DevServer server{devserver::DevServerOptions{}};
    DevServerClient api{server};
    FakeXdgOpen xdgOpen;
    SignInBrowser browser;
    QUrl redirect{QStringLiteral("http://127.0.0.1:%1/callback").arg(freeLoopbackPort())};
    std::unique_ptr<AuthManager> manager;
};

} // namespace

TEST_F(DevServerSignIn, SignInThroughThePageCallTheApiRenewAndSignOut)
{
    ASSERT_FALSE(manager->isAuthenticated());
    resultOf(manager->login());

    // The browser saw the sign-in page, pressed its button and came back to the application.
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0].path(), QStringLiteral("/user_management/authorize"));
    EXPECT_EQ(browser.buttonsPressed, std::vector<QString>{QStringLiteral("Sign in")});
    ASSERT_EQ(browser.finalPages.size(), 1u);
    EXPECT_TRUE(browser.finalPages[0].contains("Vextaro")) << browser.finalPages[0].toStdString();

    // Signed in, with the claims the application reads, checked against the server's key set.
    ASSERT_TRUE(manager->isAuthenticated());
    ASSERT_TRUE(manager->user());
    EXPECT_EQ(manager->user()->sub(), QStringLiteral("user_development"));
    EXPECT_EQ(manager->user()->stringClaim("email"), server.options().email);
    EXPECT_EQ(manager->user()->stringClaim("org_id"), server.options().organizationId);
    const auto session = manager->user()->stringClaim("sid");
    ASSERT_TRUE(session);

    const QString first = resultOf(manager->accessToken());
    EXPECT_EQ(listWith(first), QStringLiteral("ok"));

    // A renewal through the refresh token gives a new token of the same session.
    resultOf(manager->refresh());
    const QString renewed = resultOf(manager->accessToken());
    EXPECT_NE(renewed, first);
    EXPECT_EQ(manager->user()->stringClaim("sid"), session);
    EXPECT_EQ(listWith(renewed), QStringLiteral("ok"));

    // Signing out ends the session at the server: its tokens are refused from then on.
    resultOf(manager->logout());
    ASSERT_EQ(browser.opened.size(), 2u);
    EXPECT_EQ(browser.opened[1].path(), QStringLiteral("/user_management/sessions/logout"));
    EXPECT_EQ(QUrlQuery(browser.opened[1]).queryItemValue(QStringLiteral("session_id")), *session);
    EXPECT_FALSE(manager->isAuthenticated());
    EXPECT_EQ(listWith(renewed), QStringLiteral("undocumented 401"));
    EXPECT_EQ(listWith(first), QStringLiteral("undocumented 401"));
}

TEST_F(DevServerSignIn, TheIdentityProviderRefusesWhatTheSignInClientMustNotDo)
{
    QNetworkAccessManager network;
    auto post = [&network](QUrl url, QByteArray body) -> QCoro::Task<std::pair<int, QByteArray>> {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        co_await reply.get();
        co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    };
    auto get = [&network](QUrl url) -> QCoro::Task<std::pair<int, QByteArray>> {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        co_await reply.get();
        co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                            reply->rawHeader("Location")};
    };
    // The page's button is the only way back, whatever the query asks, unless the server was
    // started to approve at once.
    const QString query = QStringLiteral("client_id=client_development&response_type=code&code_challenge=abc"
                                         "&code_challenge_method=S256&state=s&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb");
    for (const QString& extra : {QString(), QStringLiteral("&auto_approve=1"), QStringLiteral("&auto_approve=true")}) {
        const QUrl url(server.userManagementBase().toString() + QStringLiteral("/authorize?") + query + extra,
                       QUrl::StrictMode);
        EXPECT_EQ(resultOf(get(url)).first, 200) << extra.toStdString();
    }
    devserver::DevServerOptions approving;
    approving.autoApprove = true;
    devserver::DevServer approvingServer{approving};
    const QString base = approvingServer.userManagementBase().toString();
    const QString good = QStringLiteral("client_id=client_development&response_type=code&code_challenge=abc"
                                        "&code_challenge_method=S256&state=s&redirect_uri=");
    struct AuthorizeCase {
        const char* name;
        QString query;
        int status;
    };
    const std::vector<AuthorizeCase> authorizeCases = {
        {"loopback redirect", good + QStringLiteral("http%3A%2F%2F127.0.0.1%3A9%2Fcb"), 302},
        {"localhost", good + QStringLiteral("http%3A%2F%2Flocalhost%3A9%2Fcb"), 302},
        {"the application's scheme", good + QStringLiteral("com.vextaro.Vextaro%3A%2F%2F127.0.0.1%2Fcb"), 302},
        {"another application's scheme", good + QStringLiteral("com.vextaro.app%3A%2Fcb"), 400},
        {"a web address: no open redirect", good + QStringLiteral("https%3A%2F%2Fevil.example%2F"), 400},
        {"another host over http", good + QStringLiteral("http%3A%2F%2F10.0.0.1%2Fcb"), 400},
        {"a file transfer", good + QStringLiteral("ftp%3A%2F%2F127.0.0.1%2Fx"), 400},
        {"a remote desktop", good + QStringLiteral("vnc%3A%2F%2F127.0.0.1"), 400},
        {"a settings page", good + QStringLiteral("ms-settings%3Aprivacy"), 400},
        {"a script", good + QStringLiteral("vbscript%3Amsgbox"), 400},
        {"no proof key",
         QString(good).replace(QStringLiteral("code_challenge=abc"), QStringLiteral("x=1"))
             + QStringLiteral("http%3A%2F%2F127.0.0.1%3A9%2Fcb"),
         400},
        {"another client",
         QString(good).replace(QStringLiteral("client_development"), QStringLiteral("other"))
             + QStringLiteral("http%3A%2F%2F127.0.0.1%3A9%2Fcb"),
         400},
    };
    for (const auto& test : authorizeCases) {
        const QUrl url(base + QStringLiteral("/authorize?") + test.query, QUrl::StrictMode);
        EXPECT_EQ(resultOf(get(url)).first, test.status) << test.name;
    }

    // A code is exchanged once, and only with the verifier of its challenge.
    const QByteArray verifier = "a-verifier-of-enough-length-for-the-proof-key-0123456789";
    const QString challenge = encodeBase64URLSafe(sha256Digest(verifier));
    const QUrl approve(base + QStringLiteral("/authorize?client_id=client_development&response_type=code&code_challenge=")
                           + challenge
                           + QStringLiteral("&code_challenge_method=S256"
                                            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb"),
                       QUrl::StrictMode);
    const QUrl back = QUrl::fromEncoded(resultOf(get(approve)).second);
    const QString code = QUrlQuery(back).queryItemValue(QStringLiteral("code"));
    ASSERT_FALSE(code.isEmpty());
    const QUrl authenticate(base + QStringLiteral("/authenticate"));

    // Signing out goes back only to an allowed address.
    const auto logoutTo = [&](const char* returnTo) {
        return resultOf(get(QUrl(base + QStringLiteral("/sessions/logout?session_id=none&return_to=")
                                 + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(returnTo))))))
            .first;
    };
    EXPECT_EQ(logoutTo("http://127.0.0.1:9/signed-out"), 302);
    EXPECT_EQ(logoutTo("ftp://127.0.0.1/x"), 200);
    EXPECT_EQ(logoutTo("vnc://127.0.0.1"), 200);
    const auto exchange = [&](const QByteArray& withVerifier) {
        const Json body{{"client_id", "client_development"},
                        {"grant_type", "authorization_code"},
                        {"code", code.toStdString()},
                        {"code_verifier", withVerifier.toStdString()},
                        {"redirect_uri", "http://127.0.0.1:9/cb"}};
        return resultOf(post(authenticate, QByteArray::fromStdString(body.dump()))).first;
    };
    EXPECT_EQ(exchange("not-the-verifier"), 400);
    EXPECT_EQ(exchange(verifier), 400); // the failed try used the code up
    const Json refresh{{"client_id", "client_development"}, {"grant_type", "refresh_token"}, {"refresh_token", "made-up"}};
    EXPECT_EQ(resultOf(post(authenticate, QByteArray::fromStdString(refresh.dump()))).first, 400);

    // The user's claims, for an access token it issued only.
    auto userInfo = [&network](QUrl url, QString token) -> QCoro::Task<std::pair<int, QByteArray>> {
        QNetworkRequest request(url);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        co_await reply.get();
        co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    };
    const QUrl userInfoURL = server.identityOrigin().resolved(QUrl(QStringLiteral("/userinfo")));
    const auto [status, claims] = resultOf(userInfo(userInfoURL, server.mintAccessToken()));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(json::parse(claims)["email"], server.options().email.toStdString());
    EXPECT_EQ(resultOf(userInfo(userInfoURL, QString())).first, 401);
    EXPECT_EQ(resultOf(userInfo(userInfoURL, QStringLiteral("made.up.token"))).first, 401);
}

#include "DevServerSignInTest.moc"
