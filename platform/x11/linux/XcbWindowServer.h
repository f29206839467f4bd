#pragma once

#include "platform/x11/WindowServer.h"

#include <memory>
#include <mutex>

namespace vx {

// The X11 server of $DISPLAY over xcb. Owning processes come from the X-Resource extension,
// which reports the peer of the client's socket, not what the client says about itself.
class XcbWindowServer final : public WindowServer {
public:
    XcbWindowServer();
    ~XcbWindowServer() override;
    XcbWindowServer(const XcbWindowServer&) = delete;
    XcbWindowServer& operator=(const XcbWindowServer&) = delete;

    QList<ClientWindow> clientWindows() override;
    bool canCaptureScreen() override;

private:
    struct Session;
    // The connection, opened on first use and again after the server went away. Callers
    // hold their copy, so a connection is closed only once nobody uses it.
    std::shared_ptr<Session> session();

    std::mutex mutex_;
    std::shared_ptr<Session> session_;
};

} // namespace vx
