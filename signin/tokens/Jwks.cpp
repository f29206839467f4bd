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
    // Read only to honour it: a list that is not one of texts allows no operation.
    if (const Json* operations = object.find("key_ops"); operations && !operations->is_null()) {
        QStringList names;
        if (operations->is_array()) {
            for (const Json& name : *operations) {
                if (!name.is_string()) {
                    names.clear();
                    break;
                }
                names.append(QString::fromStdString(name.get<std::string>()));
            }
        }
        key.keyOperations = std::move(names);
    }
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
    json::encodeMember(json, "key_ops", keyOperations);
    return json;
}

namespace {

QByteArray withoutLeadingZeros(QByteArray bytes)
{
    qsizetype zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == '\0')
        ++zeros;
    return bytes.mid(zeros);
}

int bitLength(const QByteArray& bigEndian)
{
    const QByteArray bytes = withoutLeadingZeros(bigEndian);
    if (bytes.isEmpty())
        return 0;
    int top = 0;
    for (auto first = static_cast<unsigned char>(bytes[0]); first != 0; first >>= 1)
        ++top;
    return int(bytes.size() - 1) * 8 + top;
}

} // namespace

std::optional<QString> Jwk::rsaKeyWeakness() const
{
    if (!modulus || !exponent)
        return std::nullopt;
    const auto n = decodeBase64URLSafe(*modulus);
    const auto e = decodeBase64URLSafe(*exponent);
    if (!n || !e)
        return std::nullopt;
    const int bits = bitLength(*n);
    if (bits < minimumRsaModulusBits)
        return QStringLiteral("its modulus has %1 bits, fewer than %2").arg(bits).arg(minimumRsaModulusBits);
    // An exponent of 1 makes the padded digest itself a valid signature.
    const QByteArray exponentBytes = withoutLeadingZeros(*e);
    const bool odd = !exponentBytes.isEmpty() && (static_cast<unsigned char>(exponentBytes.back()) & 1) != 0;
    if (!odd || bitLength(exponentBytes) < 2)
        return QStringLiteral("its exponent is not an odd number of at least 3");
    return std::nullopt;
}

bool Jwk::allowsVerification() const
{
    if (usage && *usage != QLatin1String("sig"))
        return false;
    return !keyOperations || keyOperations->contains(QStringLiteral("verify"));
}

std::optional<RsaPublicKey> Jwk::rsaPublicKey() const
{
    if (!allowsVerification())
        return std::nullopt;
    if (keyType != QLatin1String("RSA") || algorithm != QStringLiteral("RS256"))
        return std::nullopt;
    if (!modulus || !exponent)
        return std::nullopt;
    const auto n = decodeBase64URLSafe(*modulus);
    const auto e = decodeBase64URLSafe(*exponent);
    if (!n || !e || rsaKeyWeakness())
        return std::nullopt;
    return RsaPublicKey::fromPKCS1DER(pkcs1RSAPublicKeyDER(*n, *e));
}

bool Jwk::verify(const Jwt& jwt) const
{
    const QString& token = jwt.string();
    const QByteArray signedBytes = token.left(token.lastIndexOf(QLatin1Char('.'))).toUtf8();
    const auto signature = decodeJwtPart(jwt.signature());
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
