#include "signin/tokens/Jwks.h"

#include "core/crypto/Base64Url.h"
#include "signin/DecodingError.h"
#include "signin/JsonFields.h"
#include "signin/tokens/Jwt.h"

namespace vx {
namespace {

std::optional<QStringList> optionalTextList(const Json& object, const char* key)
{
    const Json& value = json_fields::valueOf(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_array())
        throw DecodingError::typeMismatch(QString::fromLatin1(key), QStringLiteral("Array<String>"));
    QStringList list;
    for (const Json& element : value) {
        if (!element.is_string())
            throw DecodingError::typeMismatch(QString::fromLatin1(key), QStringLiteral("String"));
        list << QString::fromStdString(element.get<std::string>());
    }
    return list;
}

} // namespace

Jwk Jwk::fromJson(const Json& object)
{
    json_fields::object(object);
    Jwk key;
    key.keyType = json_fields::requiredText(object, "kty");
    key.keyId = json_fields::optionalText(object, "kid");
    key.usage = json_fields::optionalText(object, "use");
    key.algorithm = json_fields::optionalText(object, "alg");
    key.certUrl = json_fields::optionalText(object, "x5u");
    key.certThumbprint = json_fields::optionalText(object, "x5t");
    key.certChain = optionalTextList(object, "x5c");
    key.modulus = json_fields::optionalText(object, "n");
    key.exponent = json_fields::optionalText(object, "e");
    return key;
}

Json Jwk::toJson() const
{
    Json json = Json::object();
    json["kty"] = keyType.toStdString();
    json_fields::putOptionalText(json, "kid", keyId);
    json_fields::putOptionalText(json, "use", usage);
    json_fields::putOptionalText(json, "alg", algorithm);
    json_fields::putOptionalText(json, "x5u", certUrl);
    json_fields::putOptionalText(json, "x5t", certThumbprint);
    if (certChain) {
        Json chain = Json::array();
        for (const QString& certificate : *certChain)
            chain.push_back(certificate.toStdString());
        json["x5c"] = std::move(chain);
    }
    json_fields::putOptionalText(json, "n", modulus);
    json_fields::putOptionalText(json, "e", exponent);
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

Jwks Jwks::fromJson(const Json& object)
{
    json_fields::object(object);
    if (!object.contains("keys"))
        throw DecodingError::keyNotFound(QStringLiteral("keys"));
    const Json& keys = object.at("keys");
    if (keys.is_null())
        throw DecodingError::valueNotFound(QStringLiteral("keys"), QStringLiteral("Array"));
    if (!keys.is_array())
        throw DecodingError::typeMismatch(QStringLiteral("keys"), QStringLiteral("Array"));
    Jwks set;
    for (const Json& key : keys)
        set.keys.append(Jwk::fromJson(key));
    return set;
}

Json Jwks::toJson() const
{
    Json keysJson = Json::array();
    for (const Jwk& key : keys)
        keysJson.push_back(key.toJson());
    return Json{{"keys", std::move(keysJson)}};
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
