#include "platform/accessibility/linux/X11Workspace.h"

#include "core/config/BundleIdentifier.h"
#include "platform/accessibility/Accessibility.h"
#include "core/runtime/Actor.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

namespace vx {

X11Workspace::X11Workspace(WindowServer& windowServer, Accessibility& accessibility)
    : windowServer_(windowServer)
    , accessibility_(accessibility)
    , worker_(std::make_unique<Actor>(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".workspace")))
{
    // The notifications belong to the GUI thread, whichever thread made the workspace.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        if (thread() != application->thread())
            moveToThread(application->thread());
        QMetaObject::invokeMethod(
            this, [this] { startWatching(); }, Qt::QueuedConnection);
    }
}

X11Workspace::X11Workspace() : X11Workspace(WindowServer::shared(), Accessibility::shared()) {}

X11Workspace::~X11Workspace() = default;

void X11Workspace::startWatching()
{
    watch_ = windowServer_.watch([this](WindowServer::Change change) {
        if (change == WindowServer::Change::currentDesktop)
            Q_EMIT activeSpaceDidChange();
        else
            detach(noteActiveWindow(), "X11Workspace");
    });
    detach(noteActiveWindow(), "X11Workspace");
}

QCoro::Task<void> X11Workspace::noteActiveWindow()
{
    const std::optional<qint32> owner = co_await activeProcess();
    // While the focus moves the window manager may name no window for a moment; that brings
    // no application to the front.
    if (!owner)
        co_return;
    if (owner == lastActive_)
        co_return;
    // The first reading only sets where things start.
    const bool known = lastActive_.has_value();
    lastActive_ = owner;
    if (known)
        Q_EMIT didActivateApplication();
}

QCoro::Task<std::optional<qint32>> X11Workspace::activeProcess()
{
    WindowServer& server = windowServer_;
    auto ask = [&server]() -> std::optional<qint32> {
        const auto active = server.activeWindow();
        if (!active)
            return std::nullopt;
        for (const ClientWindow& window : server.clientWindows()) {
            if (window.id == *active)
                return window.processIdentifier > 0 ? std::optional<qint32>(window.processIdentifier) : std::nullopt;
        }
        return std::nullopt;
    };
    co_return co_await runOn(*worker_, std::move(ask));
}

QCoro::Task<std::optional<RunningApplication>> X11Workspace::frontmostApplication()
{
    const std::optional<qint32> owner = co_await activeProcess();
    if (!owner)
        co_return std::nullopt;
    co_return co_await accessibility_.runningApplication(*owner);
}

QCoro::Task<QList<RunningApplication>> X11Workspace::runningApplications()
{
    WindowServer& server = windowServer_;
    auto list = [&server] { return server.clientWindows(); };
    const QList<ClientWindow> windows = co_await runOn(*worker_, std::move(list));
    QList<RunningApplication> applications;
    QSet<qint32> seen;
    // Top of the stack first.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (it->isDesktopElement || it->processIdentifier < 1 || seen.contains(it->processIdentifier))
            continue;
        seen.insert(it->processIdentifier);
        if (auto application = co_await accessibility_.runningApplication(it->processIdentifier))
            applications.push_back(*application);
    }
    co_return applications;
}

} // namespace vx
