#pragma once

#include "signin/JWKS.h"
#include "signin/Request.h"

#include <QString>

#include <chrono>
#include <optional>

namespace vx {

// What one token validation expects.
struct IDTokenValidatorContext {
    QString issuer;                    // the exact "iss"
    QString audience;                  // the client id: the expected "azp" when "aud" has several values
    Request<JWKS> jwksRequest;         // fetches the key set for the signature check
    // Clock skew allowed on "exp" and "auth_time". A count of milliseconds: the web sign-in's
    // 60000 is one minute.
    std::chrono::milliseconds leeway{60000};
    std::optional<int> maxAge;         // seconds; when set, "auth_time" is checked
    std::optional<QString> nonce;      // when set, "nonce" must equal it
    std::optional<QString> organization; // when set, "org_id" ("org_…") or "org_name" must match
};

} // namespace vx
