#include "signin/IDTokenIatValidator.h"

#include "signin/JWT.h"

namespace vx {

std::exception_ptr IDTokenIatValidator::validate(const JWT& jwt) const
{
    if (!jwt.numberClaim("iat"))
        return std::make_exception_ptr(ValidationError());
    return nullptr;
}

} // namespace vx
