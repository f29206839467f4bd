#include "core/runtime/Scheduler.h"
#include "tests/signin/support/FakeIdentityProvider.h"

#include "core/crypto/Base64Url.h"
#include "core/crypto/Sha256.h"
#include "signin/requests/SignInTransport.h"
#include "signin/records/SignInDates.h"
#include "signin/requests/TokenEndpointClient.h"
#include "signin/state/SignInFactories.h"
#include "signin/web/BrowserUserAgent.h"
#include "signin/web/WebSignIn.h"
#include "signin/web/QueryValues.h"

namespace vx::test {

FakeIdentityProvider::FakeIdentityProvider(const Scheduler& clock, QString clientId)
    : clock_(clock)
    , clientId_(std::move(clientId))
    , transport_(makeSignInTransport())
{
    server_.setHandler([this](const RecordedRequest& request) { return handle(request); });
}

QUrl FakeIdentityProvider::domain() const
{
    return server_.url(QStringLiteral("/"));
}

QUrl FakeIdentityProvider::userManagementBase() const
{
    return server_.url(QStringLiteral("/user_management"));
}

QString FakeIdentityProvider::issuer() const
{
    return userManagementBase().toString() + QLatin1Char('/') + clientId_;
}

std::shared_ptr<TokenEndpointClient> FakeIdentityProvider::client() const
{
    auto client = std::make_shared<TokenEndpointClient>(clientId_, domain(), transport_);
    client->setUserManagementBase(userManagementBase());
    client->setClock(clock_);
    return client;
}

std::shared_ptr<WebSignIn> FakeIdentityProvider::webSignIn(Scheduler& clock, const QUrl& redirect,
                                                           WebAuthenticator& browser) const
{
    auto made = std::dynamic_pointer_cast<WebSignIn>(webAuth(clientId_, domain().toString(), transport_));
    made->setUserManagementBase(userManagementBase());
    made->setClock(clock);
    made->issuer(issuer());
    made->redirectURL(redirect);
    made->provider(BrowserUserAgent::provider(redirect, false, {}, browser, clock));
    return made;
}

Json FakeIdentityProvider::claims(int lifetimeSeconds) const
{
    const double now = signin_dates::secondsSince1970(clock_.now());
    return Json{{"iss", issuer().toStdString()},  {"sub", "user_01"}, {"sid", "session_01"},
                {"aud", clientId_.toStdString()}, {"iat", now},       {"exp", now + lifetimeSeconds}};
}

QString FakeIdentityProvider::accessToken(int lifetimeSeconds) const
{
    return primaryTestKey().sign(claims(lifetimeSeconds));
}

void FakeIdentityProvider::answerAuthenticate(std::function<ScriptedResponse(const Json&)> answer)
{
    std::lock_guard lock(mutex_);
    authenticate_ = std::move(answer);
}

void FakeIdentityProvider::answerKeySet(std::function<ScriptedResponse()> answer)
{
    std::lock_guard lock(mutex_);
    keySet_ = std::move(answer);
}

void FakeIdentityProvider::delayAuthenticate(int milliseconds)
{
    std::lock_guard lock(mutex_);
    delayMs_ = milliseconds;
}

void FakeIdentityProvider::answerAuthorize(std::function<ScriptedResponse(const QMap<QString, QString>&)> answer)
{
    std::lock_guard lock(mutex_);
    authorize_ = std::move(answer);
}

std::vector<QMap<QString, QString>> FakeIdentityProvider::authorizeQueries() const
{
    std::lock_guard lock(mutex_);
    return authorizeQueries_;
}

std::vector<QByteArray> FakeIdentityProvider::rawAuthorizeQueries() const
{
    std::lock_guard lock(mutex_);
    return rawAuthorizeQueries_;
}

std::vector<QMap<QString, QString>> FakeIdentityProvider::logoutQueries() const
{
    std::lock_guard lock(mutex_);
    return logoutQueries_;
}

ScriptedResponse FakeIdentityProvider::authorize(const QMap<QString, QString>& query)
{
    if (query.value(QStringLiteral("client_id")) != clientId_
        || query.value(QStringLiteral("response_type")) != QLatin1String("code")
        || query.value(QStringLiteral("code_challenge_method")) != QLatin1String("S256")
        || !query.contains(QStringLiteral("code_challenge")) || !query.contains(QStringLiteral("redirect_uri")))
        return ScriptedResponse::json(400, R"({"error":"invalid_request"})");
    QString code;
    {
        std::lock_guard lock(mutex_);
        code = QStringLiteral("authcode-%1").arg(++codesIssued_);
        codes_.insert(code, {query.value(QStringLiteral("code_challenge")), query.value(QStringLiteral("redirect_uri"))});
    }
    QUrl location(query.value(QStringLiteral("redirect_uri")));
    QString back = QStringLiteral("code=") + code;
    if (query.contains(QStringLiteral("state")))
        back +=
            QStringLiteral("&state=") + QString::fromLatin1(QUrl::toPercentEncoding(query.value(QStringLiteral("state"))));
    location.setQuery(back, QUrl::StrictMode);
    ScriptedResponse response;
    response.status = 302;
    response.headers = {{"Location", location.toEncoded()}};
    return response;
}

ScriptedResponse FakeIdentityProvider::exchangeCode(const Json& body)
{
    const auto text = [&](const char* key) {
        return body.contains(key) && body[key].is_string() ? QString::fromStdString(body[key].get<std::string>())
                                                           : QString();
    };
    const QString code = text("code");
    if (!code.startsWith(QLatin1String("authcode-")))
        return issueTokens();
    std::optional<IssuedCode> issued;
    {
        std::lock_guard lock(mutex_);
        if (codes_.contains(code))
            issued = codes_.take(code);
    }
    const auto refuse = [](const char* description) {
        return ScriptedResponse::json(
            400, QByteArray::fromStdString(Json{{"error", "invalid_grant"}, {"error_description", description}}.dump()));
    };
    if (!issued)
        return refuse("The code is unknown or was used already.");
    if (encodeBase64URLSafe(sha256Digest(text("code_verifier").toUtf8())) != issued->challenge)
        return refuse("The code verifier does not match the challenge.");
    if (text("redirect_uri") != issued->redirectURI)
        return refuse("The redirect URI differs from the authorize request's.");
    return issueTokens();
}

std::vector<Json> FakeIdentityProvider::authenticateBodies() const
{
    std::lock_guard lock(mutex_);
    return bodies_;
}

int FakeIdentityProvider::keySetRequests() const
{
    std::lock_guard lock(mutex_);
    return keySetRequests_;
}

int FakeIdentityProvider::issuedRefreshTokens() const
{
    std::lock_guard lock(mutex_);
    return refreshTokens_;
}

ScriptedResponse FakeIdentityProvider::issueTokens(int lifetimeSeconds)
{
    int serial;
    {
        std::lock_guard lock(mutex_);
        serial = ++refreshTokens_;
    }
    const Json body{{"access_token", accessToken(lifetimeSeconds).toStdString()},
                    {"token_type", "Bearer"},
                    {"id_token", primaryTestKey().sign(claims(lifetimeSeconds)).toStdString()},
                    {"refresh_token", "refresh-" + std::to_string(serial)},
                    {"expires_in", lifetimeSeconds}};
    return ScriptedResponse::json(200, QByteArray::fromStdString(body.dump()));
}

ScriptedResponse FakeIdentityProvider::handle(const RecordedRequest& request)
{
    if (request.method == "GET" && request.path() == "/oauth2/jwks") {
        std::function<ScriptedResponse()> answer;
        {
            std::lock_guard lock(mutex_);
            ++keySetRequests_;
            answer = keySet_;
        }
        if (answer)
            return answer();
        const Json keys{{"keys", Json::array({primaryTestKey().jwk()})}};
        return ScriptedResponse::json(200, QByteArray::fromStdString(keys.dump()));
    }
    if (request.method == "POST" && request.path() == "/user_management/authenticate") {
        Json body = Json::parse(request.body.toStdString(), nullptr, false);
        std::function<ScriptedResponse(const Json&)> answer;
        int delay;
        {
            std::lock_guard lock(mutex_);
            bodies_.push_back(body);
            answer = authenticate_;
            delay = delayMs_;
        }
        const bool codeGrant = body.is_object() && body.value("grant_type", std::string()) == "authorization_code";
        ScriptedResponse response = answer ? answer(body) : codeGrant ? exchangeCode(body) : issueTokens();
        response.headDelayMs = delay;
        return response;
    }
    if (request.method == "GET" && request.path() == "/user_management/authorize") {
        const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(request.target));
        const auto query = queryValues(url);
        std::function<ScriptedResponse(const QMap<QString, QString>&)> answer;
        {
            std::lock_guard lock(mutex_);
            authorizeQueries_.push_back(query);
            rawAuthorizeQueries_.push_back(request.query());
            answer = authorize_;
        }
        return answer ? answer(query) : authorize(query);
    }
    if (request.method == "GET" && request.path() == "/user_management/sessions/logout") {
        const auto query = queryValues(QUrl(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(request.target)));
        {
            std::lock_guard lock(mutex_);
            logoutQueries_.push_back(query);
        }
        ScriptedResponse response;
        response.status = 302;
        response.headers = {{"Location", query.value(QStringLiteral("return_to")).toUtf8()}};
        return response;
    }
    return ScriptedResponse::json(404, R"({"error":"not_found"})");
}

} // namespace vx::test
