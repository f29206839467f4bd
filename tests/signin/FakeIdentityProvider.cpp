#include "tests/signin/FakeIdentityProvider.h"

#include "signin/NetworkSession.h"
#include "signin/PelorinAuthentication.h"
#include "signin/SignInDates.h"

namespace vx::test {

FakeIdentityProvider::FakeIdentityProvider(const Scheduler& clock, QString clientId)
    : clock_(clock)
    , clientId_(std::move(clientId))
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

std::shared_ptr<PelorinAuthentication> FakeIdentityProvider::client() const
{
    auto client = std::make_shared<PelorinAuthentication>(clientId_, domain(), std::make_shared<NetworkSession>());
    client->setUserManagementBase(userManagementBase());
    client->setClock(clock_);
    return client;
}

Json FakeIdentityProvider::claims(int lifetimeSeconds) const
{
    const double now = signin_dates::secondsSince1970(clock_.now());
    return Json{{"iss", issuer().toStdString()},
                {"sub", "user_01"},
                {"sid", "session_01"},
                {"aud", clientId_.toStdString()},
                {"iat", now},
                {"exp", now + lifetimeSeconds}};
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
        ScriptedResponse response = answer ? answer(body) : issueTokens();
        response.headDelayMs = delay;
        return response;
    }
    return ScriptedResponse::json(404, R"({"error":"not_found"})");
}

} // namespace vx::test
