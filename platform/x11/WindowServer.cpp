#include "platform/x11/WindowServer.h"

#include "platform/x11/linux/XcbWindowServer.h"

namespace vx {

WindowServer& WindowServer::shared()
{
    static auto* server = new XcbWindowServer;
    return *server;
}

} // namespace vx
