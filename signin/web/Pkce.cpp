#include "signin/web/Pkce.h"

#include "core/crypto/Base64Url.h"
#include "core/crypto/Sha256.h"
#include "core/runtime/Async.h"
#include "signin/tokens/IdTokenValidator.h"
#include "signin/web/QueryValues.h"

#include <QStringList>

namespace vx {

Pkce::Pkce(std::shared_ptr<const Authentication> authentication, QUrl redirectURL, QMap<QString, QString> defaults,
           QString verifier, QString issuer, int leeway, std::optional<int> maxAge, std::optional<QString> organization,
           const Scheduler& clock)
    : authentication_(std::move(authentication))
    , redirectURL_(std::move(redirectURL))
    , defaults_(std::move(defaults))
    , verifier_(std::move(verifier))
    , issuer_(std::move(issuer))
    , leeway_(leeway)
    , maxAge_(maxAge)
    , organization_(std::move(organization))
    , clock_(&clock)
{
}

QString Pkce::makeCodeChallenge(const QString& verifier)
{
    return encodeBase64URLSafe(sha256Digest(verifier.toUtf8()));
}

QMap<QString, QString> Pkce::values(const QUrl& callbackURL) const
{
    QMap<QString, QString> values;
    if (callbackURL.hasFragment()) {
        const QString fragment = callbackURL.fragment(QUrl::FullyDecoded);
        for (const QString& piece : fragment.split(QLatin1Char('&'))) {
            const QStringList parts = piece.split(QLatin1Char('='));
            if (parts.size() == 2)
                values.insert(parts[0], parts[1]);
        }
    }
    const auto query = queryValues(callbackURL);
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

void Pkce::credentials(const QMap<QString, QString>& values, LoginCallback callback) const
{
    const auto code = values.constFind(QStringLiteral("code"));
    if (code == values.constEnd()) {
        callback(WebAuthError::noAuthorizationCode(values));
        return;
    }
    detach(exchange(*this, *code, std::move(callback)), "PKCE");
}

QCoro::Task<void> Pkce::exchange(Pkce grant, QString code, LoginCallback callback)
{
    std::optional<Credentials> credentials;
    std::exception_ptr failure;
    // Named, not temporaries of the co_await: g++ 12 may destroy those twice.
    const QString redirectURI = grant.redirectURL_.toString(QUrl::FullyEncoded);
    const auto request = grant.authentication_->codeExchange(code, grant.verifier_, redirectURI);
    try {
        credentials = co_await request.start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        callback(describe(failure) == QLatin1String("Unauthorized") ? WebAuthError::pkceNotAllowed()
                                                                    : WebAuthError::other(failure));
        co_return;
    }

    IdTokenValidatorContext context{grant.issuer_,
                                    grant.authentication_->clientId(),
                                    grant.authentication_->jwks(),
                                    std::chrono::milliseconds(grant.leeway_),
                                    grant.maxAge_,
                                    grant.defaults_.contains(QStringLiteral("nonce"))
                                        ? std::optional<QString>(grant.defaults_.value(QStringLiteral("nonce")))
                                        : std::nullopt,
                                    grant.organization_};
    try {
        co_await IdTokenValidator::validate(credentials->accessToken(), std::move(context), *grant.clock_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        callback(WebAuthError::idTokenValidationFailed(failure));
        co_return;
    }
    callback(*credentials);
}

} // namespace vx
