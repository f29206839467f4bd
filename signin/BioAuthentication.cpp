#include "signin/BioAuthentication.h"

#include "signin/LocalAuthenticationError.h"

namespace vx {

std::exception_ptr BioAuthentication::judge(const LocalAuthenticationContext::Reply& reply)
{
    if (reply.error)
        return reply.error;
    if (reply.success)
        return nullptr;
    return std::make_exception_ptr(LocalAuthenticationError(LocalAuthenticationError::authenticationFailed));
}

} // namespace vx
