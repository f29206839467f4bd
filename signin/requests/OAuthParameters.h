#pragma once

// Parameters of the identity provider's endpoints: the grant and token types of the
// authenticate endpoint, and the "openid" scope that token requests carry.

#include <QString>

#include <optional>

namespace vx::grant_types {

inline constexpr char authorizationCode[] = "authorization_code";
inline constexpr char refreshToken[] = "refresh_token";
inline constexpr char password[] = "password";
inline constexpr char tokenExchange[] = "urn:ietf:params:oauth:grant-type:token-exchange";

// Identifiers the identity provider defines for its own grants.
inline constexpr char passwordlessOneTimeCode[] = "urn:pelorin:params:oauth:grant-type:passwordless-otp";
inline constexpr char passwordRealm[] = "urn:pelorin:params:oauth:grant-type:password-realm";
inline constexpr char multifactorOneTimePassword[] = "urn:pelorin:params:oauth:grant-type:mfa-otp";
inline constexpr char multifactorOutOfBand[] = "urn:pelorin:params:oauth:grant-type:mfa-oob";
inline constexpr char multifactorRecoveryCode[] = "urn:pelorin:params:oauth:grant-type:mfa-recovery-code";
inline constexpr char passkey[] = "urn:pelorin:params:oauth:grant-type:passkey";
inline constexpr char appleAuthorizationCodeTokenType[] = "urn:pelorin:params:oauth:token-type:apple-authz-code";
inline constexpr char facebookSessionAccessTokenTokenType[] =
    "urn:pelorin:params:oauth:token-type:facebook-session-access-token";

} // namespace vx::grant_types

namespace vx {

// A scope that names "openid" as one of its space-separated words stays as it is; any other
// scope gets "openid " in front (an empty scope becomes "openid "). No scope stays none.
std::optional<QString> ensureOpenIDScope(const std::optional<QString>& scope);

} // namespace vx
