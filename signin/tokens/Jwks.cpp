#include "signin/tokens/Jwks.h"

#include "core/crypto/Base64Url.h"
#include "core/json/JsonCoding.h"
#include "signin/tokens/Jwt.h"

namespace vx {

Jwk Jwk::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    Jwk key;
    key.keyType = object.required<QString>("kty");
    key.keyId = object.optional<QString>("kid");
    key.usage = object.optional<QString>("use");
    key.algorithm = object.optional<QString>("alg");
    key.certUrl = object.optional<QString>("x5u");
    key.certThumbprint = object.optional<QString>("x5t");
    key.certChain = object.optional<QList<QString>>("x5c");
    key.modulus = object.optional<QString>("n");
    key.exponent = object.optional<QString>("e");
    return key;
}

Json Jwk::toJson() const
{
    Json json = Json::object();
    json::encodeMember(json, "kty", keyType);
    json::encodeMember(json, "kid", keyId);
    json::encodeMember(json, "use", usage);
    json::encodeMember(json, "alg", algorithm);
    json::encodeMember(json, "x5u", certUrl);
    json::encodeMember(json, "x5t", certThumbprint);
    json::encodeMember(json, "x5c", certChain);
    json::encodeMember(json, "n", modulus);
    json::encodeMember(json, "e", exponent);
    return json;
}

std::optional<RsaPublicKey> Jwk::rsaPublicKey() const
{
    if (usage && *usage != QLatin1String("sig"))
        return std::nullopt;
    if (keyType != QLatin1String("RSA") || algorithm != QStringLiteral("RS256"))
        return std::nullopt;
    if (!modulus || !exponent)
        return std::nullopt;
    const auto n = decodeBase64URLSafe(*modulus);
    const auto e = decodeBase64URLSafe(*exponent);
    if (!n || !e)
        return std::nullopt;
    return RsaPublicKey::fromPKCS1DER(pkcs1RSAPublicKeyDER(*n, *e));
}

bool Jwk::verify(const Jwt& jwt) const
{
    const QString& token = jwt.string();
    const QByteArray signedBytes = token.left(token.lastIndexOf(QLatin1Char('.'))).toUtf8();
    const auto signature = decodeBase64URLSafe(jwt.signature());
    if (!signature || signature->isEmpty())
        return false;
    const auto key = rsaPublicKey();
    if (!key)
        return false;
    return key->verifySHA256(signedBytes, *signature);
}

Jwks Jwks::decode(const json::Decoder& decoder)
{
    return Jwks{decoder.object().required<QList<Jwk>>("keys")};
}

Json Jwks::toJson() const
{
    Json json = Json::object();
    json::encodeMember(json, "keys", keys);
    return json;
}

std::optional<Jwk> Jwks::key(const QString& id) const
{
    for (const Jwk& candidate : keys) {
        if (candidate.keyId && *candidate.keyId == id)
            return candidate;
    }
    return std::nullopt;
}

} // namespace vx
