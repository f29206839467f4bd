#pragma once

#include "core/runtime/Error.h"

namespace vx {

// A keyring backend failure. The text names what failed, never a stored value.
class KeychainError : public Error {
public:
    using Error::Error;
};

} // namespace vx
