#pragma once

#include "platform/x11/ClientWindow.h"

#include <QList>

namespace vx {

// The display's window server. Calls are synchronous round trips to the local server and
// may be made from any thread.
class WindowServer {
public:
    virtual ~WindowServer() = default;

    // The X11 server of $DISPLAY, connected on first use.
    static WindowServer& shared();

    // The applications' top-level windows, bottom to top. Empty when the display is
    // unreachable.
    virtual QList<ClientWindow> clientWindows() = 0;

    // Whether this process can read the screen's pixels.
    virtual bool canCaptureScreen() = 0;
};

} // namespace vx
