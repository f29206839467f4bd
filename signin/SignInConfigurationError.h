#pragma once

#include "core/runtime/Error.h"

namespace vx {

// A sign-in client cannot be made from the configuration it was given.
class SignInConfigurationError : public Error {
public:
    using Error::Error;
};

} // namespace vx
