#pragma once

#include "core/json/Json.h"

#include <QString>

namespace vx {

// The relying party of passkey creation options: {"id"}.
struct PublicKeyRelyingParty {
    QString id;

    static PublicKeyRelyingParty fromJson(const Json& object); // throws DecodingError
};

} // namespace vx
