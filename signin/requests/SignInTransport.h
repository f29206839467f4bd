#pragma once

#include "core/runtime/Executor.h"
#include "platform/http/ClientTransport.h"

#include <chrono>
#include <memory>

namespace vx {

class Scheduler;

// The transport of every request to the identity provider, one for all sign-in clients.
// Redirects are answers like any other status and are never followed, so a token request is
// never replayed somewhere else; a request that receives nothing for a minute fails as timed
// out; TLS certificates are always verified. Plain http is refused before it gets
// here except to loopback hosts (Request checks every URL). The network work runs on the
// transport's own actor unless `executor` is given; its time-out reads `scheduler` (the
// system clock unless given).
inline constexpr std::chrono::milliseconds signInIdleTimeout{60000};

std::shared_ptr<http::ClientTransport> makeSignInTransport(Scheduler* scheduler = nullptr, Executor* executor = nullptr);

} // namespace vx
