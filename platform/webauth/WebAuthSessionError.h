#pragma once

#include "core/runtime/Error.h"

namespace vx {

// Why a browser session ended without a redirect.
class WebAuthSessionError : public Error {
public:
    enum class Kind {
        canceledLogin,         // the user gave up the sign-in
        cannotOpenBrowser,     // the desktop has no browser for the page
        unsupportedRedirect,   // the redirect URL cannot be received on this system
        cannotReceiveRedirect, // the listener for the redirect could not be set up
        timedOut,              // the browser did not come back in time
    };

    explicit WebAuthSessionError(Kind kind, QString detail = {});

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

} // namespace vx
