#pragma once

#include "core/json/Json.h"
#include "core/runtime/Clock.h"

#include <QString>

#include <optional>

namespace vx::json {
class Decoder;
}

namespace vx {

// An access token obtained for another API audience. No path of the application makes one.
struct ApiCredentials {
    QString accessToken;
    QString tokenType;
    TimePoint expiresIn; // the expiry instant
    QString scope;       // empty when the token response had none

    // {"access_token", "token_type", "expires_in" (seconds since 1970), "scope"}.
    Json toJson() const;
    // All four keys required, of their kind; throws json::DecodingError otherwise.
    static ApiCredentials decode(const json::Decoder& decoder);

    QString description() const;

    friend bool operator==(const ApiCredentials&, const ApiCredentials&) = default;
};

// The answer of the single-sign-on session-transfer exchange. No path of the application
// makes one.
struct SsoCredentials {
    QString sessionTransferToken;        // "access_token"
    QString issuedTokenType;             // "issued_token_type"
    TimePoint expiresIn;                 // "expires_in", the expiry instant
    QString idToken;                     // "id_token"
    std::optional<QString> refreshToken; // "refresh_token"

    // "expires_in" as the seconds from `now` until the expiry (negative once passed).
    Json toJson(TimePoint now) const;
    // Throws json::DecodingError. "expires_in": a text that is wholly a number, or a number,
    // is a lifetime from `now`; anything else fails with "Format of expires_in is not
    // recognized.".
    static SsoCredentials decode(const json::Decoder& decoder, TimePoint now);

    // The record with the three tokens shown as "<REDACTED>".
    QString description() const;

    friend bool operator==(const SsoCredentials&, const SsoCredentials&) = default;
};

} // namespace vx
