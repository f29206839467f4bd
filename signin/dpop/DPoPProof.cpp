#include "signin/dpop/DPoPProof.h"

#include "core/crypto/Base64Url.h"
#include "core/crypto/Sha256.h"
#include "core/runtime/Scheduler.h"
#include "signin/dpop/DPoPError.h"

#include <QUuid>

#include <chrono>

namespace vx {
namespace {

QString jsonPart(const Json& json)
{
    return encodeBase64URLSafe(QByteArray::fromStdString(json.dump()));
}

} // namespace

DPoPProofGenerator::DPoPProofGenerator(std::shared_ptr<const DPoPKeyStore> keyStore, const Scheduler& clock)
    : keyStore_(std::move(keyStore))
    , clock_(&clock)
{
}

QString DPoPProofGenerator::generate(const QUrl& url, const QString& method, const std::optional<QString>& nonce,
                                     const std::optional<QString>& accessToken) const
{
    const DPoPPrivateKey key = keyStore_->privateKey();

    Json header;
    Json claims;
    try {
        header = Json{{"typ", "dpop+jwt"}, {"alg", "ES256"}, {"jwk", key.publicKey().jwk()}};
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_->now().time_since_epoch()).count();
        claims = Json{
            {"htm", method.toUpper().toStdString()},
            {"htu", url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                        .toString(QUrl::FullyEncoded)
                        .toStdString()},
            {"jti", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString()},
            {"iat", std::int64_t(seconds)},
        };
        if (nonce)
            claims["nonce"] = nonce->toStdString();
        if (accessToken)
            claims["ath"] = encodeBase64URLSafe(sha256Digest(accessToken->toUtf8())).toStdString();
    } catch (...) {
        throw DPoPError::other(std::current_exception());
    }

    const QString signingInput = jsonPart(header) + QLatin1Char('.') + jsonPart(claims);
    QByteArray signature;
    try {
        signature = key.signature(signingInput.toUtf8());
    } catch (...) {
        throw DPoPError(DPoPError::Code::cryptoKitOperationFailed,
                        QStringLiteral("Unable to sign the DPoP proof with the private key."), std::current_exception());
    }
    return signingInput + QLatin1Char('.') + encodeBase64URLSafe(signature);
}

} // namespace vx
