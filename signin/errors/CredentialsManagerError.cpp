#include "signin/errors/CredentialsManagerError.h"

#include "signin/errors/SignInError.h"

namespace vx {

CredentialsManagerError::CredentialsManagerError(Code code, std::exception_ptr cause)
    : CredentialsManagerError(code, 0, 0, std::move(cause))
{
}

CredentialsManagerError::CredentialsManagerError(Code code, int minTTL, int lifetime, std::exception_ptr cause)
    : SignInError(messageFor(code, minTTL, lifetime), std::move(cause))
    , code_(code)
    , minTTL_(minTTL)
    , lifetime_(lifetime)
{
}

CredentialsManagerError CredentialsManagerError::largeMinTTL(int minTTL, int lifetime)
{
    return CredentialsManagerError(Code::largeMinTTL, minTTL, lifetime, nullptr);
}

QString CredentialsManagerError::messageFor(Code code, int minTTL, int lifetime)
{
    switch (code) {
    case Code::largeMinTTL:
        return QStringLiteral("The minTTL requested (%1s) is greater than the lifetime of the renewed access token "
                              "(%2s). Request a lower minTTL or increase the 'Token Expiration' value in the settings "
                              "page of your Pelorin API.")
            .arg(minTTL)
            .arg(lifetime);
    case Code::noCredentials:
        return QStringLiteral("No credentials were found in the store.");
    case Code::noRefreshToken:
        return QStringLiteral("The stored credentials instance does not contain a refresh token.");
    case Code::renewFailed:
        return QStringLiteral("The credentials renewal failed.");
    case Code::apiExchangeFailed:
        return QStringLiteral("The exchange of the refresh token for API credentials failed.");
    case Code::ssoExchangeFailed:
        return QStringLiteral("The exchange of the refresh token for SSO credentials failed.");
    case Code::storeFailed:
        return QStringLiteral("Storing the renewed credentials failed.");
    case Code::biometricsFailed:
        return QStringLiteral("The biometric authentication failed.");
    case Code::revokeFailed:
        return QStringLiteral("The revocation of the refresh token failed.");
    }
    return {};
}

bool CredentialsManagerError::matches(const std::exception& error) const
{
    const auto* other = dynamic_cast<const CredentialsManagerError*>(&error);
    return other && other->code_ == code_ && other->minTTL_ == minTTL_ && other->lifetime_ == lifetime_;
}

bool CredentialsManagerError::matches(const std::exception_ptr& error) const
{
    return failureIs<std::exception>(error, [this](const std::exception& caught) { return matches(caught); });
}

bool operator==(const CredentialsManagerError& a, const CredentialsManagerError& b)
{
    return a.code_ == b.code_ && a.minTTL_ == b.minTTL_ && a.lifetime_ == b.lifetime_
           && a.debugDescription() == b.debugDescription();
}

} // namespace vx
