#pragma once

#include "platform/x11/ClientWindow.h"
#include "platform/x11/DisplayInfo.h"
#include "platform/x11/StackedWindow.h"

#include <QImage>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace vx {

// The display's window server. Calls are synchronous round trips to the local server and
// may be made from any thread.
class WindowServer {
public:
    enum class Change { activeWindow, currentDesktop };

    // Stops its notifications when destroyed (on the thread that made it).
    class Watch {
    public:
        virtual ~Watch() = default;
    };

    virtual ~WindowServer() = default;

    // The X11 server of $DISPLAY, connected on first use.
    static WindowServer& shared();

    // The applications' top-level windows, bottom to top. Empty when the display is
    // unreachable.
    virtual QList<ClientWindow> clientWindows() = 0;

    // Whether this process can read the screen's pixels.
    virtual bool canCaptureScreen() = 0;

    // The displays, the primary one first. Empty when the display is unreachable.
    virtual QList<DisplayInfo> displays() = 0;

    // Everything shown directly on the screen, bottom to top.
    virtual QList<StackedWindow> stackedWindows() = 0;

    // The application window that has the keyboard focus (the window manager's active
    // window when there is one).
    virtual std::optional<quint32> activeWindow() = 0;

    // The pixels of an application window as the screen shows them, in the window's own
    // coordinates. Throws WindowServerError (a window that is not on screen, a display that
    // cannot be read).
    virtual QImage captureWindow(quint32 window) = 0;
    // The pixels of a rectangle of the screen, in root-window coordinates. Throws
    // WindowServerError.
    virtual QImage captureArea(const QRect& area) = 0;

    // Calls `changed` on the calling thread (which must run an event loop) each time the
    // active window or the current desktop changes. Nothing when the display is unreachable.
    virtual std::unique_ptr<Watch> watch(std::function<void(Change)> changed) = 0;

    // Calls `changed` on the calling thread (which must run an event loop) each time the
    // list of client windows may have changed: an application window appeared or went away.
    // Nothing when the display is unreachable.
    virtual std::unique_ptr<Watch> watchClientList(std::function<void()> changed) = 0;

    // The icons a client window offers for its application (EWMH _NET_WM_ICON), one image
    // per size, in the order the window lists them. Empty when it offers none or the display
    // is unreachable.
    virtual QList<QImage> windowIcons(quint32 window) = 0;

    // Whether a compositing manager runs (it owns the selection _NET_WM_CM_S0): only then are
    // translucent windows see-through. False when the display is unreachable.
    virtual bool isCompositing() = 0;

    // Asks for one of this process's top-level windows to stay on every desktop and out of
    // task bars and pagers (EWMH: _NET_WM_DESKTOP 0xFFFFFFFF, _NET_WM_STATE_STICKY,
    // _SKIP_TASKBAR, _SKIP_PAGER): written on the window for a window manager that has not
    // taken it yet, and sent to the one that has. Nothing happens without a window manager.
    virtual void keepOnAllDesktops(quint32 window) = 0;

    // Asks the window manager to activate one of this process's top-level windows on the
    // user's behalf (EWMH _NET_ACTIVE_WINDOW from source 2, as a pager or a key binding asks,
    // which focus-stealing prevention lets through). For windows the user called up; nothing
    // happens without a window manager.
    virtual void activateForUser(quint32 window) = 0;
};

} // namespace vx
