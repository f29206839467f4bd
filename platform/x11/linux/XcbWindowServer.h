#pragma once

#include "platform/x11/WindowServer.h"

#include <memory>
#include <mutex>

namespace vx {

// The X11 server of $DISPLAY over xcb. Owning processes come from the X-Resource extension,
// which reports the peer of the client's socket, not what the client says about itself.
// With a window manager the client list, stacking and active window come from it (EWMH);
// without one the root window's mapped children are the clients and the input focus tells
// the active one. Displays are RandR monitors.
class XcbWindowServer final : public WindowServer {
public:
    XcbWindowServer();
    ~XcbWindowServer() override;
    XcbWindowServer(const XcbWindowServer&) = delete;
    XcbWindowServer& operator=(const XcbWindowServer&) = delete;

    QList<ClientWindow> clientWindows() override;
    bool canCaptureScreen() override;
    QList<DisplayInfo> displays() override;
    QList<StackedWindow> stackedWindows() override;
    std::optional<quint32> activeWindow() override;
    QImage captureWindow(quint32 window) override;
    QImage captureArea(const QRect& area) override;
    std::unique_ptr<Watch> watch(std::function<void(Change)> changed) override;
    std::unique_ptr<Watch> watchClientList(std::function<void()> changed) override;
    QList<QImage> windowIcons(quint32 window) override;
    bool isCompositing() override;
    void keepOnAllDesktops(quint32 window) override;
    void activateForUser(quint32 window) override;

    struct Session;

private:
    class XcbWatch;
    class XcbClientListWatch;
    // The connection, opened on first use and again after the server went away. Callers
    // hold their copy, so a connection is closed only once nobody uses it.
    std::shared_ptr<Session> session();

    std::mutex mutex_;
    std::shared_ptr<Session> session_;
};

} // namespace vx
