#pragma once

#include <exception>

namespace vx {

class JWT;

// One check of a decoded token: the check's error (a PelorinError), or null when it passes.
class JWTValidator {
public:
    virtual ~JWTValidator() = default;
    virtual std::exception_ptr validate(const JWT& jwt) const = 0;
};

} // namespace vx
