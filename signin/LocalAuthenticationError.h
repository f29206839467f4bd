#pragma once

#include "core/runtime/Error.h"

namespace vx {

// An error of a biometric (local) authentication, with the platform's codes: -1 the
// authentication failed, -2 the user cancelled, -6 biometry is not available.
class LocalAuthenticationError : public Error {
public:
    enum Code { authenticationFailed = -1, userCancel = -2, biometryNotAvailable = -6 };

    explicit LocalAuthenticationError(int code);

    int code() const noexcept { return code_; }

private:
    int code_;
};

} // namespace vx
