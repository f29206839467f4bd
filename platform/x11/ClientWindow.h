#pragma once

#include <QRect>
#include <QString>

namespace vx {

// A top-level window of an application as the window server knows it.
struct ClientWindow {
    quint32 id = 0;
    // The process that owns the window's connection, as the server reports it; 0 when unknown.
    qint32 processIdentifier = 0;
    QString title;
    // In root-window coordinates (global screen coordinates, y downwards).
    QRect geometry;
    // The window with its decorations: the top-level window that holds it (a window
    // manager's frame), or the window itself when it has none.
    QRect frame;
    // Mapped, and so are all its ancestors (not minimised, not on another desktop).
    bool isOnScreen = false;
    // The desktop background or a panel rather than an application's window.
    bool isDesktopElement = false;
    // What the window says about its application: GTK's application id
    // (_GTK_APPLICATION_ID) and the two parts of WM_CLASS; empty when it does not say.
    QString applicationId;
    QString classInstance;
    QString className;

    bool operator==(const ClientWindow&) const = default;
};

} // namespace vx
