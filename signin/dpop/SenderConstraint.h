#pragma once

#include "core/runtime/Timer.h"
#include "signin/dpop/DPoP.h"
#include "signin/dpop/DPoPProof.h"

#include <QString>

#include <memory>
#include <optional>

namespace vx {

// Binds requests to the device's P-256 key: a client that carries one sends a fresh proof
// with every request that needs one. The key lives in the key store, the nonce in the
// process-wide store of DPoP; a value holds nothing that changes.
class DPoPSenderConstraint final : public DPoP {
public:
    // The application's bundle identifier.
    static QString defaultKeychainIdentifier();
    // The store for an identifier: an enclave's when the device has one (never on Linux),
    // else the keyring's.
    static std::shared_ptr<const DPoPKeyStore> keyStoreFor(const QString& keychainIdentifier);

    // Touches no keyring item.
    explicit DPoPSenderConstraint(QString keychainIdentifier = defaultKeychainIdentifier());
    DPoPSenderConstraint(QString keychainIdentifier, std::shared_ptr<const DPoPKeyStore> keyStore,
                         const Scheduler& clock = systemScheduler());

    const QString& keychainIdentifier() const { return keychainIdentifier_; }
    const std::shared_ptr<const DPoPKeyStore>& keyStore() const { return keyStore_; }
    const DPoPProofGenerator& proofGenerator() const { return proofGenerator_; }

    // A token request ("…/token") of any grant but a refresh gets a proof, making the key if
    // needed; any other request only once a key is stored.
    bool needsProof(const QUrl& url, const Json& parameters) const override;
    // The proof for the request's URL and method, with the stored nonce, bound to the token of
    // its "Authorization" header (the last space-separated piece) when it has one.
    QString attachProof(const PreparedRequest& request) const override;
    QString jwkThumbprint() const override;

    // Whether the response's DPoP challenge asks for a nonce ("use_dpop_nonce").
    static bool isNonceRequired(const http::Response& response);
    // Sets "Authorization" to the token type, a space and the token; for the type "DPoP" (any
    // case), on a request with a URL and a method, also "DPoP" with a proof carrying the given
    // nonce. Without `keyStore`, the store for the identifier. Throws DPoPError.
    static void addHeaders(PreparedRequest& request, const QString& accessToken, const QString& tokenType,
                           const std::optional<QString>& nonce = std::nullopt,
                           const QString& keychainIdentifier = defaultKeychainIdentifier(),
                           std::shared_ptr<const DPoPKeyStore> keyStore = {});
    // Deletes the identifier's key; a missing key is no error. Throws DPoPError.
    static void clearKeypair(const QString& keychainIdentifier = defaultKeychainIdentifier());

private:
    QString keychainIdentifier_;
    std::shared_ptr<const DPoPKeyStore> keyStore_;
    DPoPProofGenerator proofGenerator_;
};

// A copy of a sign-in client that proves possession of the identifier's key.
template <typename Client>
Client useDPoP(Client client, const QString& keychainIdentifier = DPoPSenderConstraint::defaultKeychainIdentifier())
{
    client.setDPoP(std::make_shared<DPoPSenderConstraint>(keychainIdentifier));
    return client;
}

} // namespace vx
