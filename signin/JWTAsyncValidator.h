#pragma once

#include "signin/JWT.h"

#include <QCoroTask>

namespace vx {

// A check of a decoded token that completes later: returns when the token passes, throws
// the check's error (a PelorinError) otherwise.
class JWTAsyncValidator {
public:
    virtual ~JWTAsyncValidator() = default;
    virtual QCoro::Task<void> validate(JWT jwt) const = 0;
};

} // namespace vx
