#pragma once

#include "platform/accessibility/RunningApplication.h"
#include "platform/x11/DisplayInfo.h"

#include <QList>
#include <QRect>

#include <optional>

namespace vx {

// What may be captured, as it was when a screen capture began: the displays, the
// applications with windows, and their windows.
struct ShareableContent {
    struct Window {
        quint32 windowId = 0;
        // The process that owns the window; 0 when the window server does not know it.
        qint32 processIdentifier = 0;
        // The application of that process; nothing when there is none.
        std::optional<RunningApplication> owningApplication;
        // In root-window coordinates.
        QRect frame;
        bool isOnScreen = false;
    };

    QList<DisplayInfo> displays;
    QList<RunningApplication> applications;
    QList<Window> windows;
};

} // namespace vx
