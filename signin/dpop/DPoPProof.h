#pragma once

#include "core/runtime/Timer.h"
#include "signin/dpop/DPoPKeyStores.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace vx {

// Builds DPoP proofs (RFC 9449 section 4): ES256 JWTs of type "dpop+jwt" carrying the public
// key, signed with the key store's key (made on first use).
class DPoPProofGenerator {
public:
    explicit DPoPProofGenerator(std::shared_ptr<const DPoPKeyStore> keyStore, const Scheduler& clock = systemScheduler());

    const std::shared_ptr<const DPoPKeyStore>& keyStore() const { return keyStore_; }

    // The proof for one request: "htm" the method in upper case, "htu" the URL without query
    // and fragment, a fresh upper-case UUID as "jti", the whole seconds of now as "iat", the
    // nonce when given (empty included) and, with an access token, its SHA-256 as "ath".
    // Throws DPoPError.
    QString generate(const QUrl& url, const QString& method, const std::optional<QString>& nonce = std::nullopt,
                     const std::optional<QString>& accessToken = std::nullopt) const;

private:
    std::shared_ptr<const DPoPKeyStore> keyStore_;
    const Scheduler* clock_;
};

} // namespace vx
