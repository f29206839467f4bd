#pragma once

#include "platform/accessibility/RunningApplication.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

namespace vx {

// The desktop's applications as the user sees them: the one in front and those with
// windows. Its notifications arrive on the GUI thread.
class Workspace : public QObject {
    Q_OBJECT
public:
    // The X11 desktop, made on first use unless a test installed another one before.
    static Workspace& shared();
    // Replaces the shared instance (tests). Must happen before the first use of shared().
    static void installShared(Workspace* workspace);

    // The application that owns the active window; nothing when no window is active or its
    // process is unknown.
    virtual QCoro::Task<std::optional<RunningApplication>> frontmostApplication() = 0;
    // The applications that have a window on the display (desktop backgrounds and panels
    // left out), most recently raised first, each once.
    virtual QCoro::Task<QList<RunningApplication>> runningApplications() = 0;

Q_SIGNALS:
    // Another application came to the front.
    void didActivateApplication();
    // The user switched to another desktop.
    void activeSpaceDidChange();

protected:
    Workspace() = default;
};

} // namespace vx
