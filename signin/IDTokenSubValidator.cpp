#include "signin/IDTokenSubValidator.h"

#include "signin/JWT.h"

namespace vx {

std::exception_ptr IDTokenSubValidator::validate(const JWT& jwt) const
{
    const auto sub = jwt.stringClaim("sub");
    if (!sub || sub->isEmpty())
        return std::make_exception_ptr(ValidationError());
    return nullptr;
}

} // namespace vx
