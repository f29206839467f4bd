#pragma once

#include "core/json/Json.h"
#include "core/runtime/Scheduler.h"

#include <QString>

namespace vx {

// An access token obtained for another API audience. No path of the application makes one.
struct APICredentials {
    QString accessToken;
    QString tokenType;
    TimePoint expiresIn; // the expiry instant
    QString scope;       // empty when the token response had none

    // {"access_token", "token_type", "expires_in" (seconds since 1970), "scope"}.
    Json toJson() const;
    // All four keys required, of their kind; throws DecodingError otherwise.
    static APICredentials fromJson(const Json& object);

    QString description() const;

    friend bool operator==(const APICredentials&, const APICredentials&) = default;
};

} // namespace vx
