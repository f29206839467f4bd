#pragma once

#include "core/runtime/Timer.h"
#include "signin/requests/Authentication.h"
#include "signin/web/WebAuth.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace vx {

// The authorization-code grant with a proof key (S256): it holds the code verifier of one
// sign-in, adds the challenge to the authorize URL, reads the callback, exchanges the code
// for tokens and checks the access token. Immutable.
class Pkce final : public OAuth2Grant {
public:
    Pkce(std::shared_ptr<const Authentication> authentication, QUrl redirectURL, QMap<QString, QString> defaults,
         QString verifier, QString issuer, int leeway, std::optional<int> maxAge, std::optional<QString> organization,
         const Scheduler& clock = systemScheduler());

    // SHA-256 of the verifier's UTF-8 bytes, base64url without "=" (43 characters).
    static QString makeCodeChallenge(const QString& verifier);

    const std::shared_ptr<const Authentication>& authentication() const { return authentication_; }
    const QUrl& redirectURL() const { return redirectURL_; }
    const QMap<QString, QString>& defaults() const override { return defaults_; }
    const QString& verifier() const { return verifier_; }
    const QString& issuer() const { return issuer_; }
    int leeway() const { return leeway_; }
    const std::optional<int>& maxAge() const { return maxAge_; }
    const std::optional<QString>& organization() const { return organization_; }

    // The fragment's "name=value" pairs (percent-decoded first; a pair that does not split
    // into exactly two parts is ignored), then the query's values over them.
    QMap<QString, QString> values(const QUrl& callbackURL) const override;
    // Without a "code": noAuthorizationCode. Otherwise the code exchange, then the check of
    // the access token; calls back on the thread that called, once the answer is in.
    void credentials(const QMap<QString, QString>& values, LoginCallback callback) const override;

private:
    static QCoro::Task<void> exchange(Pkce grant, QString code, LoginCallback callback);

    std::shared_ptr<const Authentication> authentication_;
    QUrl redirectURL_;
    QMap<QString, QString> defaults_;
    QString verifier_;
    QString issuer_;
    int leeway_;
    std::optional<int> maxAge_;
    std::optional<QString> organization_;
    const Scheduler* clock_;
};

} // namespace vx
