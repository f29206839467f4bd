#pragma once

#include "core/json/Json.h"
#include "core/runtime/Scheduler.h"

#include <QString>

#include <optional>

namespace vx {

// The answer of the single-sign-on session-transfer exchange. No path of the application
// makes one.
struct SSOCredentials {
    QString sessionTransferToken;  // "access_token"
    QString issuedTokenType;       // "issued_token_type"
    TimePoint expiresIn;           // "expires_in", the expiry instant
    QString idToken;               // "id_token"
    std::optional<QString> refreshToken; // "refresh_token"

    // "expires_in" as the seconds from `now` until the expiry (negative once passed).
    Json toJson(TimePoint now) const;
    // Throws DecodingError. "expires_in": a text that is wholly a number, or a number, is a
    // lifetime from `now`; anything else fails with "Format of expires_in is not recognized.".
    static SSOCredentials fromJson(const Json& object, TimePoint now);

    // The record with the three tokens shown as "<REDACTED>".
    QString description() const;

    friend bool operator==(const SSOCredentials&, const SSOCredentials&) = default;
};

} // namespace vx
