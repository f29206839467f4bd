#include "dev-server/identity/IdentityProvider.h"

#include "core/config/BundleIdentifier.h"
#include "core/crypto/Base64Url.h"
#include "core/crypto/Sha256.h"

#include <QDateTime>
#include <QHostAddress>
#include <QUrlQuery>
#include <QUuid>

namespace vx::devserver {
namespace {

QString randomToken(const char* prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128);
}

Response grantRefusal(const char* error, const char* description)
{
    return jsonAnswer(400, {{"error", error}, {"error_description", description}});
}

// Only addresses that come back to this machine: loopback http, or the application's own
// scheme. Anything else would make the page an open redirect, or hand the code to another
// program that a link of that scheme starts.
bool isAllowedReturnAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme();
    if (scheme.compare(QLatin1String(bundleIdentifier), Qt::CaseInsensitive) == 0)
        return true;
    if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QHostAddress host(url.host());
    return url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || (!host.isNull() && host.isLoopback());
}

} // namespace

IdentityProvider::IdentityProvider(const DevServerOptions& options, IssuedTokens& tokens, SigningKey key)
    : options_(options)
    , tokens_(tokens)
    , key_(std::move(key))
{
}

QUrl IdentityProvider::userManagementBase() const
{
    return QUrl(origin_.toString(QUrl::StripTrailingSlash) + QStringLiteral("/user_management"));
}

QString IdentityProvider::issuer() const
{
    return userManagementBase().toString() + QLatin1Char('/') + options_.clientId;
}

Response IdentityProvider::handle(const Request& request)
{
    const QByteArray path = request.path();
    if (request.method == "GET" && path == "/oauth2/jwks")
        return jsonAnswer(200, {{"keys", nlohmann::json::array({key_.jwk()})}});
    if (request.method == "GET" && path == "/user_management/authorize")
        return authorizePage(queryOf(request));
    if (request.method == "GET" && path == "/user_management/authorize/approve")
        return approve(queryOf(request));
    if (request.method == "POST" && path == "/user_management/authenticate")
        return authenticate(request);
    if (request.method == "GET" && path == "/user_management/sessions/logout")
        return logout(queryOf(request));
    if (request.method == "GET" && path == "/userinfo")
        return userInfo(request);
    return jsonAnswer(404, {{"error", "not_found"}});
}

Response IdentityProvider::authorizePage(const QMap<QString, QString>& query)
{
    const auto refuse = [](const QString& why) {
        return htmlAnswer(400,
                          QStringLiteral("<!doctype html><title>Sign-in refused</title><p>%1</p>").arg(escapedHtml(why)));
    };
    if (query.value(QStringLiteral("client_id")) != options_.clientId)
        return refuse(QStringLiteral("Unknown client_id."));
    if (query.value(QStringLiteral("response_type")) != QLatin1String("code"))
        return refuse(QStringLiteral("response_type must be \"code\"."));
    if (query.value(QStringLiteral("code_challenge_method")) != QLatin1String("S256")
        || query.value(QStringLiteral("code_challenge")).isEmpty())
        return refuse(QStringLiteral("A proof key (code_challenge, S256) is required."));
    if (!isAllowedReturnAddress(query.value(QStringLiteral("redirect_uri"))))
        return refuse(QStringLiteral("redirect_uri must be a loopback address or the application's scheme."));

    // Only the option approves at once: a query switch would let any local user sign in
    // without the page.
    if (options_.autoApprove)
        return approve(query);

    QUrlQuery approveQuery;
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        approveQuery.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    const QString action = QStringLiteral("/user_management/authorize/approve?") + approveQuery.toString(QUrl::FullyEncoded);
    return htmlAnswer(
        200, QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>Vextaro development sign-in</title>"
                            "<style>body{font-family:sans-serif;margin:4em auto;max-width:28em;text-align:center}"
                            "a.button{display:inline-block;padding:.6em 2em;background:#3355dd;color:#fff;border-radius:6px;"
                            "text-decoration:none}</style></head><body>"
                            "<h1>Development sign-in</h1><p>Signing in as %1 on the local development server.</p>"
                            "<p><a class=\"button\" id=\"sign-in\" href=\"%2\">Sign in</a></p></body></html>")
                 .arg(escapedHtml(options_.email), escapedHtml(action)));
}

Response IdentityProvider::approve(const QMap<QString, QString>& query)
{
    const QString redirect = query.value(QStringLiteral("redirect_uri"));
    if (query.value(QStringLiteral("client_id")) != options_.clientId || !isAllowedReturnAddress(redirect)
        || query.value(QStringLiteral("code_challenge")).isEmpty())
        return htmlAnswer(400, QStringLiteral("<!doctype html><title>Sign-in refused</title><p>Bad request.</p>"));
    const QString code = randomToken("code_");
    {
        std::lock_guard lock(mutex_);
        codes_.insert(code, {query.value(QStringLiteral("code_challenge")), redirect, query.value(QStringLiteral("nonce"))});
    }
    QUrl location(redirect);
    QUrlQuery back(location.query(QUrl::FullyEncoded));
    back.addQueryItem(QStringLiteral("code"), code);
    if (query.contains(QStringLiteral("state")))
        back.addQueryItem(QStringLiteral("state"),
                          QString::fromLatin1(QUrl::toPercentEncoding(query.value(QStringLiteral("state")))));
    location.setQuery(back.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return redirectAnswer(location.toEncoded());
}

Response IdentityProvider::authenticate(const Request& request)
{
    const nlohmann::json body = jsonBodyOf(request);
    if (!body.is_object())
        return grantRefusal("invalid_request", "The body must be a JSON object.");
    const auto text = [&](const char* key) {
        const auto found = body.find(key);
        return found != body.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
    };
    if (text("client_id") != options_.clientId)
        return grantRefusal("invalid_client", "Unknown client_id.");
    const QString grantType = text("grant_type");
    if (grantType == QLatin1String("authorization_code")) {
        std::optional<PendingCode> pending;
        {
            std::lock_guard lock(mutex_);
            const auto found = codes_.find(text("code"));
            if (found != codes_.end()) {
                pending = *found;
                codes_.erase(found); // a code is good once, whatever follows
            }
        }
        if (!pending)
            return grantRefusal("invalid_grant", "The code is unknown or was used already.");
        if (encodeBase64URLSafe(sha256Digest(text("code_verifier").toUtf8())) != pending->challenge)
            return grantRefusal("invalid_grant", "The code verifier does not match the challenge.");
        if (body.contains("redirect_uri") && text("redirect_uri") != pending->redirectURI)
            return grantRefusal("invalid_grant", "The redirect URI differs from the authorize request's.");
        return issueTokens(randomToken("session_"), pending->nonce);
    }
    if (grantType == QLatin1String("refresh_token")) {
        const auto session = tokens_.redeemRefreshToken(text("refresh_token"), QDateTime::currentDateTimeUtc());
        if (!session)
            return grantRefusal("invalid_grant", "The refresh token is unknown, used, expired or signed out.");
        return issueTokens(*session, QString());
    }
    return grantRefusal("unsupported_grant_type", "Only authorization_code and refresh_token are offered here.");
}

Response IdentityProvider::logout(const QMap<QString, QString>& query)
{
    const QString session = query.value(QStringLiteral("session_id"));
    if (!session.isEmpty())
        tokens_.endSession(session);
    const QString returnTo = query.value(QStringLiteral("return_to"));
    if (isAllowedReturnAddress(returnTo))
        return redirectAnswer(QUrl(returnTo).toEncoded());
    return htmlAnswer(200, QStringLiteral("<!doctype html><title>Signed out</title><p>You are signed out.</p>"));
}

Response IdentityProvider::userInfo(const Request& request)
{
    const QString token = bearerTokenOf(request);
    const auto grant = tokens_.accessGrant(token);
    if (!grant || !tokens_.acceptsAccessToken(token, QDateTime::currentDateTimeUtc()))
        return jsonAnswer(401, {{"error", "invalid_token"}});
    return jsonAnswer(200, claims(grant->sessionId));
}

nlohmann::json IdentityProvider::claims(const QString& sessionId) const
{
    const QString name = options_.firstName + QLatin1Char(' ') + options_.lastName;
    return {{"sub", "user_development"},
            {"sid", sessionId.toStdString()},
            {"org_id", options_.organizationId.toStdString()},
            {"email", options_.email.toStdString()},
            {"email_verified", true},
            {"name", name.toStdString()},
            {"given_name", options_.firstName.toStdString()},
            {"family_name", options_.lastName.toStdString()},
            {"first_name", options_.firstName.toStdString()},
            {"last_name", options_.lastName.toStdString()}};
}

Response IdentityProvider::issueTokens(const QString& sessionId, const QString& nonce)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 issuedAt = now.toSecsSinceEpoch();
    const int lifetime = options_.accessTokenLifetimeSeconds;

    nlohmann::json access = claims(sessionId);
    access["iss"] = issuer().toStdString();
    access["aud"] = options_.clientId.toStdString();
    access["iat"] = issuedAt;
    access["exp"] = issuedAt + lifetime;
    access["jti"] = randomToken("jti_").toStdString();
    nlohmann::json identity = access;
    identity.erase("jti");
    if (!nonce.isEmpty())
        identity["nonce"] = nonce.toStdString();

    const QString accessToken = key_.sign(access);
    const QString refreshToken = randomToken("refresh_");
    tokens_.addAccessToken(accessToken, sessionId, now.addSecs(lifetime));
    tokens_.addRefreshToken(refreshToken, sessionId, now.addSecs(options_.refreshTokenLifetimeSeconds));
    return jsonAnswer(200, {{"access_token", accessToken.toStdString()},
                            {"token_type", "Bearer"},
                            {"id_token", key_.sign(identity).toStdString()},
                            {"refresh_token", refreshToken.toStdString()},
                            {"expires_in", lifetime}});
}

QString IdentityProvider::mintAccessToken()
{
    const auto answer = issueTokens(randomToken("session_"), QString());
    return QString::fromStdString(nlohmann::json::parse(answer.body.toStdString())["access_token"].get<std::string>());
}

} // namespace vx::devserver
