#pragma once

#include "signin/tokens/Jwt.h"

#include <QCoroTask>

#include <exception>

namespace vx {

class Jwt;

// One check of a decoded token: the check's error (a SignInError), or null when it passes.
class JwtValidator {
public:
    virtual ~JwtValidator() = default;
    virtual std::exception_ptr validate(const Jwt& jwt) const = 0;
};

// A check of a decoded token that completes later: returns when the token passes, throws
// the check's error (a SignInError) otherwise.
class JwtAsyncValidator {
public:
    virtual ~JwtAsyncValidator() = default;
    virtual QCoro::Task<void> validate(Jwt jwt) const = 0;
};

} // namespace vx
