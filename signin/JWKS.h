#pragma once

#include "core/json/Json.h"
#include "signin/JWK.h"

#include <QList>

#include <optional>

namespace vx {

// A JSON Web Key Set: {"keys": [...]}.
struct JWKS {
    QList<JWK> keys;

    // Throws DecodingError: no "keys" array, or any key that does not decode.
    static JWKS fromJson(const Json& object);
    Json toJson() const;

    // The first key whose "kid" is present and equal to `id`.
    std::optional<JWK> key(const QString& id) const;
};

} // namespace vx
