#pragma once

#include "platform/accessibility/Workspace.h"
#include "platform/x11/WindowServer.h"

#include <memory>

namespace vx {

class Accessibility;
class Actor;

// The workspace of an X11 desktop: the application in front owns the active window (the
// window manager's, or the focused top-level window without one); an application is known
// by the process that owns its window's connection. Questions to the window server go to a
// worker of its own so that the GUI thread never waits on them.
class X11Workspace final : public Workspace {
    Q_OBJECT
public:
    X11Workspace(WindowServer& windowServer, Accessibility& accessibility);
    X11Workspace();
    ~X11Workspace() override;

    QCoro::Task<std::optional<RunningApplication>> frontmostApplication() override;
    QCoro::Task<QList<RunningApplication>> runningApplications() override;

private:
    // On the GUI thread: follows the window server's changes from now on.
    void startWatching();
    QCoro::Task<void> noteActiveWindow();
    // The process owning the active window.
    QCoro::Task<std::optional<qint32>> activeProcess();

    WindowServer& windowServer_;
    Accessibility& accessibility_;
    std::unique_ptr<Actor> worker_;
    std::unique_ptr<WindowServer::Watch> watch_;
    // On the GUI thread: the owner of the active window last seen; nothing before the first
    // reading.
    std::optional<qint32> lastActive_;
};

} // namespace vx
