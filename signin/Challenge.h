#pragma once

#include "core/json/Json.h"

#include <QString>

#include <optional>

namespace vx {

// The identity provider's answer to a multi-factor challenge request.
struct Challenge {
    QString challengeType;               // "challenge_type", required
    std::optional<QString> oobCode;      // "oob_code"
    std::optional<QString> bindingMethod; // "binding_method"

    // Throws DecodingError; other members are ignored.
    static Challenge fromJson(const Json& object);
    // Absent optionals are left out.
    Json toJson() const;

    friend bool operator==(const Challenge&, const Challenge&) = default;
};

} // namespace vx
