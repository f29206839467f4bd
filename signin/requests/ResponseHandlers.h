#pragma once

#include "core/json/JsonCoding.h"
#include "signin/errors/AuthenticationError.h"
#include "signin/records/AccountRecords.h"
#include "signin/records/Credentials.h"
#include "signin/requests/Exchange.h"

#include <functional>
#include <optional>
#include <variant>

namespace vx {

namespace response_detail {
// The accepted body as JSON; throws what jsonDecodingHandler documents.
Json parsedBody(const ResponseResult<AuthenticationError>& result);
} // namespace response_detail

// The response handler that decodes a JSON body into a record: a request failure is
// rethrown; an accepted response without a body throws the error built from the response;
// a body that does not parse or decode throws the cause error (status 0) around the
// decoding failure.
template <typename T>
std::function<T(ResponseResult<AuthenticationError>)> jsonDecodingHandler(std::function<T(const json::Decoder&)> decode)
{
    return [decode = std::move(decode)](ResponseResult<AuthenticationError> result) -> T {
        const Json body = response_detail::parsedBody(result);
        try {
            return decode(json::Decoder(body));
        } catch (const AuthenticationError&) {
            throw;
        } catch (...) {
            throw AuthenticationError::fromCause(std::current_exception(), 0);
        }
    };
}

// The token-response reader of the refresh: the provider's JSON answer as Credentials.
// Missing or ill-typed entries never fail the reading: tokens become empty texts. The
// expiry is the first of "expires_in", "expiresIn" (lifetimes), "expires_at", "expiresAt"
// (seconds or, above 10^12, milliseconds since 1970; or ISO 8601 text); when that is not
// later than `now`, the "exp" claim of the access token, else of the ID token, takes its
// place. A request failure is rethrown; no body, or one that is not a JSON object, throws
// the error built from the response.
Credentials readTokenResponse(const ResponseResult<AuthenticationError>& result, TimePoint now);

// The "exp" claim of a three-part token (empty parts not counted), or nothing.
std::optional<TimePoint> jwtExpiry(const QString& token);

// The sign-up answer: "email" (required text), "username", "email_verified".
DatabaseUser readSignupResponse(const ResponseResult<AuthenticationError>& result);

// Any accepted response succeeds, and so does the request layer's "empty body" failure;
// any other failure is rethrown.
void readEmptyResponse(const ResponseResult<AuthenticationError>& result);

} // namespace vx
