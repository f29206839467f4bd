#pragma once

#include <QRect>

namespace vx {

// A window shown directly on the screen (a child of the root window that is viewable): a
// window manager's frame, an application's own top-level window, a menu or a tooltip.
struct StackedWindow {
    quint32 id = 0;
    // The application window it holds (itself when it is one); 0 when it holds none.
    quint32 clientId = 0;
    // The owner of the application window it holds, else of the window itself; 0 when
    // unknown.
    qint32 processIdentifier = 0;
    // In root-window coordinates.
    QRect geometry;

    bool operator==(const StackedWindow&) const = default;
};

} // namespace vx
