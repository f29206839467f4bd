#include "signin/requests/SignInTransport.h"

#include "platform/http/linux/NetworkTransport.h"

namespace vx {

std::shared_ptr<http::ClientTransport> makeSignInTransport(Scheduler* scheduler, Executor* executor)
{
    http::NetworkTransport::Options options;
    options.idleTimeout = signInIdleTimeout;
    options.scheduler = scheduler;
    options.executor = executor;
    options.followsRedirects = false;
    return std::make_shared<http::NetworkTransport>(options);
}

} // namespace vx
