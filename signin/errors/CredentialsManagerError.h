#pragma once

#include "signin/errors/SignInError.h"

namespace vx {

// The error of every credentials-manager operation: a code with its fixed message, and for
// some codes the underlying error.
class CredentialsManagerError : public SignInError {
public:
    enum class Code {
        largeMinTTL,
        noCredentials,
        noRefreshToken,
        renewFailed,
        apiExchangeFailed,
        ssoExchangeFailed,
        storeFailed,
        biometricsFailed,
        revokeFailed
    };

    explicit CredentialsManagerError(Code code, std::exception_ptr cause = {});
    // `largeMinTTL` with its two numbers of seconds.
    static CredentialsManagerError largeMinTTL(int minTTL, int lifetime);

    // Ready-made values without cause, for comparisons (`largeMinTTL` with 0 and 0).
    static CredentialsManagerError noCredentials() { return CredentialsManagerError(Code::noCredentials); }
    static CredentialsManagerError noRefreshToken() { return CredentialsManagerError(Code::noRefreshToken); }
    static CredentialsManagerError renewFailed() { return CredentialsManagerError(Code::renewFailed); }
    static CredentialsManagerError apiExchangeFailed() { return CredentialsManagerError(Code::apiExchangeFailed); }
    static CredentialsManagerError ssoExchangeFailed() { return CredentialsManagerError(Code::ssoExchangeFailed); }
    static CredentialsManagerError storeFailed() { return CredentialsManagerError(Code::storeFailed); }
    static CredentialsManagerError biometricsFailed() { return CredentialsManagerError(Code::biometricsFailed); }
    static CredentialsManagerError revokeFailed() { return CredentialsManagerError(Code::revokeFailed); }

    Code code() const noexcept { return code_; }
    int minTTL() const noexcept { return minTTL_; }
    int lifetime() const noexcept { return lifetime_; }

    static QString messageFor(Code code, int minTTL = 0, int lifetime = 0);

    // Pattern matching: `error` is a CredentialsManagerError with this code (and numbers);
    // causes are ignored.
    bool matches(const std::exception& error) const;
    bool matches(const std::exception_ptr& error) const;

    // Equal codes (with their numbers) and equal descriptions, causes included.
    friend bool operator==(const CredentialsManagerError& a, const CredentialsManagerError& b);

private:
    CredentialsManagerError(Code code, int minTTL, int lifetime, std::exception_ptr cause);

    Code code_;
    int minTTL_ = 0;
    int lifetime_ = 0;
};

} // namespace vx
