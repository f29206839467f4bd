#pragma once

#include <QRect>

namespace vx {

// One display (monitor) of the screen.
struct DisplayInfo {
    // Stable while the display stays connected: the window server's id of its output.
    quint32 id = 0;
    // In root-window coordinates.
    QRect bounds;

    bool operator==(const DisplayInfo&) const = default;
};

} // namespace vx
