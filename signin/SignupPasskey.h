#pragma once

#include "signin/NewPasskey.h"

namespace vx {

// A new passkey handed to the passkey sign-up; it adds nothing to NewPasskey.
struct SignupPasskey : NewPasskey {
};

} // namespace vx
