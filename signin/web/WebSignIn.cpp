#include "signin/web/WebSignIn.h"

#include "core/config/BundleIdentifier.h"
#include "core/crypto/Base64Url.h"
#include "core/crypto/SecureRandom.h"
#include "signin/requests/Endpoints.h"
#include "signin/requests/OAuthParameters.h"
#include "signin/requests/TokenEndpointClient.h"
#include "signin/web/BrowserUserAgent.h"
#include "signin/web/QueryValues.h"
#include "signin/web/Transactions.h"

#include <QStringList>

namespace vx {
namespace {

// Query items in a fixed order: a name set again keeps its place and takes the new value.
class QueryItemList {
public:
    void set(const QString& name, const QString& value)
    {
        for (auto& item : items_) {
            if (item.first == name) {
                item.second = value;
                return;
            }
        }
        items_.append({name, value});
    }
    void remove(const QString& name)
    {
        items_.removeIf([&](const QPair<QString, QString>& item) { return item.first == name; });
    }
    std::optional<QString> value(const QString& name) const
    {
        for (const auto& item : items_) {
            if (item.first == name)
                return item.second;
        }
        return std::nullopt;
    }
    const QList<QPair<QString, QString>>& items() const { return items_; }

private:
    QList<QPair<QString, QString>> items_;
};

// Names and values percent-encoded as query components: everything but the unreserved
// characters is escaped, so a "+" travels as "%2B" and is never read as a space.
QString encodeQuery(const QList<QPair<QString, QString>>& items)
{
    QStringList pieces;
    for (const auto& [name, value] : items)
        pieces << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    return pieces.join(QLatin1Char('&'));
}

QString absoluteText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

WebSignIn::WebSignIn(QString clientId, QUrl url, std::shared_ptr<http::ClientTransport> transport, TransactionStore& storage,
                     Telemetry telemetry, std::shared_ptr<Barrier> barrier, QString issuer)
    : clientId_(std::move(clientId))
    , url_(std::move(url))
    , transport_(std::move(transport))
    , storage_(storage)
    , telemetry_(std::move(telemetry))
    , barrier_(std::move(barrier))
    , issuer_(std::move(issuer))
    , userManagementBase_(defaultUserManagementBase())
{
}

WebAuth& WebSignIn::connection(const QString& connection)
{
    parameters_.insert(QStringLiteral("connection"), connection);
    return *this;
}

WebAuth& WebSignIn::scope(const QString& scope)
{
    parameters_.insert(QStringLiteral("scope"), scope);
    return *this;
}

WebAuth& WebSignIn::connectionScope(const QString& connectionScope)
{
    parameters_.insert(QStringLiteral("connection_scope"), connectionScope);
    return *this;
}

WebAuth& WebSignIn::state(const QString& state)
{
    parameters_.insert(QStringLiteral("state"), state);
    return *this;
}

WebAuth& WebSignIn::parameters(const Parameters& parameters)
{
    parameters_.insert(parameters);
    return *this;
}

WebAuth& WebSignIn::headers(const Parameters& headers)
{
    headers_.insert(headers);
    return *this;
}

WebAuth& WebSignIn::redirectURL(const QUrl& redirectURL)
{
    redirectURL_ = redirectURL;
    redirectURLComputed_ = true;
    return *this;
}

WebAuth& WebSignIn::authorizeURL(const QUrl& authorizeURL)
{
    overrideAuthorizeURL_ = authorizeURL;
    return *this;
}

WebAuth& WebSignIn::audience(const QString& audience)
{
    parameters_.insert(QStringLiteral("audience"), audience);
    return *this;
}

WebAuth& WebSignIn::nonce(const QString& nonce)
{
    nonce_ = nonce;
    return *this;
}

WebAuth& WebSignIn::issuer(const QString& issuer)
{
    issuer_ = issuer;
    return *this;
}

WebAuth& WebSignIn::leeway(int leeway)
{
    leeway_ = leeway;
    return *this;
}

WebAuth& WebSignIn::maxAge(int maxAge)
{
    maxAge_ = maxAge;
    return *this;
}

WebAuth& WebSignIn::useHTTPS()
{
    https_ = true;
    return *this;
}

WebAuth& WebSignIn::useEphemeralSession()
{
    ephemeralSession_ = true;
    return *this;
}

WebAuth& WebSignIn::invitationURL(const QUrl& invitationURL)
{
    invitationURL_ = invitationURL;
    return *this;
}

WebAuth& WebSignIn::organization(const QString& organization)
{
    organization_ = organization;
    return *this;
}

WebAuth& WebSignIn::provider(WebAuthUserAgentProvider provider)
{
    provider_ = std::move(provider);
    return *this;
}

WebAuth& WebSignIn::onClose(std::function<void()> callback)
{
    onCloseCallback_ = std::move(callback);
    return *this;
}

std::optional<QUrl> WebSignIn::redirectURL()
{
    if (!redirectURLComputed_) {
        redirectURL_ = defaultRedirectURL();
        redirectURLComputed_ = true;
    }
    return redirectURL_;
}

std::optional<QUrl> WebSignIn::defaultRedirectURL() const
{
    // An https redirect needs the browser to hand the URL back to us, which only the macOS
    // session can do: the bundle identifier is the scheme here whatever `https_` says.
    const QString bundle = QString::fromLatin1(bundleIdentifier);
    const QString host = url_.host(QUrl::FullyEncoded);
    if (bundle.isEmpty() || host.isEmpty())
        return std::nullopt;
    QStringList segments = url_.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    segments << platform_ << bundle << QStringLiteral("callback");
    QUrl url;
    url.setScheme(bundle);
    url.setHost(host);
    url.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::shared_ptr<Pkce> WebSignIn::makeGrant(const QUrl& redirectURL) const
{
    const QString verifier = encodeBase64URLSafe(secureRandomBytes(32, randomSource_));
    QMap<QString, QString> defaults{{QStringLiteral("code_challenge"), Pkce::makeCodeChallenge(verifier)},
                                    {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
    if (nonce_)
        defaults.insert(QStringLiteral("nonce"), *nonce_);
    auto authentication = std::make_shared<TokenEndpointClient>(clientId_, url_, transport_, telemetry_, logger_, dpop_);
    authentication->setUserManagementBase(userManagementBase_);
    authentication->setClock(*clock_);
    return std::make_shared<Pkce>(std::move(authentication), redirectURL, std::move(defaults), verifier, issuer_, leeway_,
                                  maxAge_, organization_, *clock_);
}

QString WebSignIn::generateDefaultState() const
{
    return encodeBase64URLSafe(secureRandomBytes(32, randomSource_));
}

QUrl WebSignIn::buildAuthorizeURL(const QUrl& redirectURL, const QMap<QString, QString>& defaults,
                                  const std::optional<QString>& state)
{
    const QUrl base = overrideAuthorizeURL_ ? *overrideAuthorizeURL_
                                            : userManagementEndpoint(userManagementBase_, QStringLiteral("/authorize"));
    if (!base.isValid() || base.isRelative()) {
        throw WebAuthError::unknown(QStringLiteral("Unable to build authorize URL with base URL: ") + absoluteText(base)
                                    + QLatin1Char('.'));
    }

    QueryItemList query;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        query.set(it.key(), it.value());
    query.set(QStringLiteral("scope"), QStringLiteral("openid profile email offline_access"));
    query.set(QStringLiteral("client_id"), clientId_);
    query.set(QStringLiteral("response_type"), responseType_);
    query.set(QStringLiteral("redirect_uri"), absoluteText(redirectURL));
    const auto setOrRemove = [&](const QString& name, const std::optional<QString>& value) {
        if (value)
            query.set(name, *value);
        else
            query.remove(name);
    };
    setOrRemove(QStringLiteral("state"), state);
    setOrRemove(QStringLiteral("nonce"), nonce_);
    setOrRemove(QStringLiteral("organization"), organization_);
    if (invitationURL_) {
        std::optional<QString> organization;
        std::optional<QString> invitation;
        for (const QueryItem& item : queryItems(*invitationURL_)) {
            if (!organization && item.name == QLatin1String("organization") && item.value)
                organization = item.value;
            if (!invitation && item.name == QLatin1String("invitation") && item.value)
                invitation = item.value;
        }
        if (!organization || !invitation)
            throw WebAuthError::invalidInvitationURL(absoluteText(*invitationURL_));
        query.set(QStringLiteral("organization"), *organization);
        query.set(QStringLiteral("invitation"), *invitation);
    }
    if (maxAge_)
        query.set(QStringLiteral("max_age"), QString::number(*maxAge_));
    // With a proof-of-possession key the code is bound to it; its store's failure ends the
    // sign-in as `other` with it as cause.
    if (dpop_)
        query.set(QStringLiteral("dpop_jkt"), dpop_->jwkThumbprint());
    else
        query.remove(QStringLiteral("dpop_jkt"));

    parameters_.insert(QStringLiteral("provider"), QStringLiteral("authkit"));
    for (auto it = parameters_.cbegin(); it != parameters_.cend(); ++it)
        query.set(it.key(), it.value());
    if (const auto scope = ensureOpenIDScope(query.value(QStringLiteral("scope"))))
        query.set(QStringLiteral("scope"), *scope);

    QUrl url = base;
    url.setQuery(encodeQuery(telemetry_.queryItems(query.items())), QUrl::StrictMode);
    return url;
}

std::optional<QUrl> WebSignIn::buildLogoutURL(const QString& sessionId)
{
    const auto redirect = redirectURL();
    QUrl url = userManagementEndpoint(userManagementBase_, QStringLiteral("/sessions/logout"));
    if (!redirect || !url.isValid())
        return std::nullopt;
    QList<QPair<QString, QString>> items;
    for (const QueryItem& item : queryItems(url))
        items.append({item.name, item.value.value_or(QString())});
    items.append({QStringLiteral("return_to"), absoluteText(*redirect)});
    items.append({QStringLiteral("client_id"), clientId_});
    items.append({QStringLiteral("session_id"), sessionId});
    url.setQuery(encodeQuery(items), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

WebAuthUserAgentProvider WebSignIn::userAgentProvider(const QUrl& redirectURL, bool ephemeral) const
{
    if (provider_)
        return provider_;
    return BrowserUserAgent::provider(redirectURL, ephemeral, headers_);
}

void WebSignIn::start(LoginCallback callback)
{
    if (!barrier_->raise()) {
        callback(WebAuthError::transactionActiveAlready());
        return;
    }
    // From here on every way out lowers the barrier before the caller hears of it.
    const auto fail = [&](const WebAuthError& error) {
        barrier_->lower();
        callback(error);
    };
    const auto redirect = redirectURL();
    if (!redirect)
        return fail(WebAuthError::noBundleIdentifier());

    std::shared_ptr<Pkce> grant;
    QString state;
    QUrl authorize;
    try {
        grant = makeGrant(*redirect);
        state = parameters_.contains(QStringLiteral("state")) ? parameters_.value(QStringLiteral("state"))
                                                              : generateDefaultState();
        authorize = buildAuthorizeURL(*redirect, grant->defaults(), state);
    } catch (const WebAuthError& error) {
        return fail(error);
    } catch (...) {
        return fail(WebAuthError::other(std::current_exception()));
    }

    TransactionStore* storage = &storage_;
    auto completion = [storage, barrier = barrier_, onClose = onCloseCallback_, callback](WebAuthResult result) {
        storage->clear();
        barrier->lower();
        if (result)
            callback(std::move(*result));
        else if (onClose)
            onClose();
    };
    const auto userAgent = userAgentProvider(*redirect, ephemeralSession_)(authorize, std::move(completion));
    storage_.store(
        std::make_shared<LoginTransaction>(*redirect, state, userAgent, std::move(grant), logger_, std::move(callback)));
    userAgent->start();
    if (logger_)
        logger_->traceURL(authorize, userAgent->description());
}

void WebSignIn::clearSession(const QString& sessionId, WebAuthResultCallback callback)
{
    if (!barrier_->raise()) {
        callback(WebAuthError::transactionActiveAlready());
        return;
    }
    const auto logoutURL = buildLogoutURL(sessionId);
    const auto redirect = redirectURL();
    if (!logoutURL || !redirect) {
        barrier_->lower();
        callback(WebAuthError::noBundleIdentifier());
        return;
    }

    TransactionStore* storage = &storage_;
    auto completion = [storage, barrier = barrier_, callback](WebAuthResult result) {
        storage->clear();
        barrier->lower();
        callback(std::move(result));
    };
    // The sign-out page always asks for a session that shares nothing.
    const auto userAgent = userAgentProvider(*redirect, true)(*logoutURL, std::move(completion));
    storage_.store(std::make_shared<ClearSessionTransaction>(userAgent));
    userAgent->start();
}

} // namespace vx
