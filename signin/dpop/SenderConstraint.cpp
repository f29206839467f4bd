#include "signin/dpop/SenderConstraint.h"

#include "core/config/BundleIdentifier.h"

namespace vx {

QString DPoPSenderConstraint::defaultKeychainIdentifier()
{
    return QString::fromLatin1(bundleIdentifier);
}

std::shared_ptr<const DPoPKeyStore> DPoPSenderConstraint::keyStoreFor(const QString& keychainIdentifier)
{
    if (SecureEnclaveKeyStore::isAvailable())
        return std::make_shared<SecureEnclaveKeyStore>(keychainIdentifier);
    return std::make_shared<KeychainKeyStore>(keychainIdentifier);
}

DPoPSenderConstraint::DPoPSenderConstraint(QString keychainIdentifier)
    : DPoPSenderConstraint(keychainIdentifier, keyStoreFor(keychainIdentifier))
{
}

DPoPSenderConstraint::DPoPSenderConstraint(QString keychainIdentifier, std::shared_ptr<const DPoPKeyStore> keyStore,
                                           const Scheduler& clock)
    : keychainIdentifier_(std::move(keychainIdentifier))
    , keyStore_(keyStore)
    , proofGenerator_(std::move(keyStore), clock)
{
}

bool DPoPSenderConstraint::needsProof(const QUrl& url, const Json& parameters) const
{
    if (url.fileName() == QLatin1String("token") && parameters.is_object()) {
        const auto grant = parameters.find("grant_type");
        if (grant != parameters.end() && grant->is_string() && grant->get<std::string>() != "refresh_token")
            return true;
    }
    return keyStore_->hasPrivateKey();
}

QString DPoPSenderConstraint::attachProof(const PreparedRequest& request) const
{
    std::optional<QString> accessToken;
    if (const auto authorization = request.request.headerFields.value("Authorization"))
        accessToken = QString::fromUtf8(*authorization).split(QLatin1Char(' ')).last();
    return proofGenerator_.generate(request.url(), QString::fromLatin1(request.request.method), DPoP::nonce(), accessToken);
}

QString DPoPSenderConstraint::jwkThumbprint() const
{
    return keyStore_->privateKey().publicKey().thumbprint();
}

bool DPoPSenderConstraint::isNonceRequired(const http::Response& response)
{
    const auto challenge = dpopChallengeError(response);
    return challenge && challenge->error == QLatin1String("use_dpop_nonce");
}

void DPoPSenderConstraint::addHeaders(PreparedRequest& request, const QString& accessToken, const QString& tokenType,
                                      const std::optional<QString>& nonce, const QString& keychainIdentifier,
                                      std::shared_ptr<const DPoPKeyStore> keyStore)
{
    request.request.headerFields.set("Authorization", (tokenType + QLatin1Char(' ') + accessToken).toUtf8());
    if (tokenType.compare(QLatin1String("dpop"), Qt::CaseInsensitive) != 0)
        return;
    const QUrl url = request.url();
    if (!url.isValid() || url.isEmpty() || request.request.method.isEmpty())
        return;
    if (!keyStore)
        keyStore = keyStoreFor(keychainIdentifier);
    const DPoPProofGenerator generator(std::move(keyStore));
    request.request.headerFields.set(
        "DPoP", generator.generate(url, QString::fromLatin1(request.request.method), nonce, accessToken).toUtf8());
}

void DPoPSenderConstraint::clearKeypair(const QString& keychainIdentifier)
{
    keyStoreFor(keychainIdentifier)->clear();
}

} // namespace vx
