#include "signin/JWKS.h"

#include "signin/DecodingError.h"
#include "signin/JsonFields.h"

namespace vx {

JWKS JWKS::fromJson(const Json& object)
{
    json_fields::object(object);
    if (!object.contains("keys"))
        throw DecodingError::keyNotFound(QStringLiteral("keys"));
    const Json& keys = object.at("keys");
    if (keys.is_null())
        throw DecodingError::valueNotFound(QStringLiteral("keys"), QStringLiteral("Array"));
    if (!keys.is_array())
        throw DecodingError::typeMismatch(QStringLiteral("keys"), QStringLiteral("Array"));
    JWKS set;
    for (const Json& key : keys)
        set.keys.append(JWK::fromJson(key));
    return set;
}

Json JWKS::toJson() const
{
    Json keysJson = Json::array();
    for (const JWK& key : keys)
        keysJson.push_back(key.toJson());
    return Json{{"keys", std::move(keysJson)}};
}

std::optional<JWK> JWKS::key(const QString& id) const
{
    for (const JWK& candidate : keys) {
        if (candidate.keyId && *candidate.keyId == id)
            return candidate;
    }
    return std::nullopt;
}

} // namespace vx
