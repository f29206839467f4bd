#pragma once

#include "core/json/Json.h"
#include "signin/AuthenticationError.h"
#include "signin/Credentials.h"
#include "signin/DatabaseUser.h"
#include "signin/ResponseValue.h"

#include <optional>

namespace vx {

// The token-response reader of the refresh: the provider's JSON answer as Credentials.
// Missing or ill-typed entries never fail the reading: tokens become empty texts. The
// expiry is the first of "expires_in", "expiresIn" (lifetimes), "expires_at", "expiresAt"
// (seconds or, above 10^12, milliseconds since 1970; or ISO 8601 text); when that is not
// later than `now`, the "exp" claim of the access token, else of the ID token, takes its
// place. A request failure is rethrown; no body, or one that is not a JSON object, throws
// the error built from the response.
Credentials readTokenResponse(const ResponseResult<AuthenticationError>& result, TimePoint now);

// A JSON number; or text that is wholly a number. Nothing for anything else.
std::optional<double> numericValue(const Json& value);

// The "exp" claim of a three-part token (empty parts not counted), or nothing.
std::optional<TimePoint> jwtExpiry(const QString& token);

// The sign-up answer: "email" (required text), "username", "email_verified".
DatabaseUser readSignupResponse(const ResponseResult<AuthenticationError>& result);

// Any accepted response succeeds, and so does the request layer's "empty body" failure;
// any other failure is rethrown.
void readEmptyResponse(const ResponseResult<AuthenticationError>& result);

} // namespace vx
