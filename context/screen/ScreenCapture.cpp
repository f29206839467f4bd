#include "context/screen/ScreenCapture.h"

#include "context/screen/BlockedRegion.h"
#include "context/monitor/UIMonitor.h"
#include "core/stores/PrivacyModeStore.h"
#include "context/access/ElementHelpers.h"
#include "core/config/BundleIdentifier.h"
#include "platform/accessibility/Accessibility.h"
#include "core/runtime/Actor.h"
#include "core/runtime/Error.h"
#include "platform/x11/WindowServer.h"
#include "platform/x11/WindowServerError.h"

#include <QPainter>
#include <QSet>

#include <exception>
#include <map>
#include <utility>
#include <vector>

namespace vx {
namespace {

Executor& sharedWorker()
{
    static auto* worker = new Actor(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".screencapture"));
    return *worker;
}

void blackOut(QImage& image, const QRegion& region)
{
    if (region.isEmpty())
        return;
    QPainter painter(&image);
    for (const QRect& rect : region)
        painter.fillRect(rect, Qt::black);
}

// Awaits captures started together, in turn, into one map: a failed capture stands there as
// its error, and a later capture replaces an earlier one of the same key.
template <typename Error, typename Key>
QCoro::Task<std::map<Key, CaptureResult<Error>>> collectCaptures(std::vector<std::pair<Key, QCoro::Task<QImage>>> running)
{
    std::map<Key, CaptureResult<Error>> results;
    for (auto& [key, task] : running) {
        try {
            results.insert_or_assign(key, CaptureResult<Error>(co_await task));
        } catch (const std::exception& error) {
            results.insert_or_assign(key, CaptureResult<Error>(Error::captureFailed(describe(error))));
        }
    }
    co_return results;
}

QList<qint32> processesOf(const QList<StackedWindow>& stacked)
{
    QList<qint32> processes;
    for (const StackedWindow& window : stacked) {
        if (window.processIdentifier > 0 && !processes.contains(window.processIdentifier))
            processes.push_back(window.processIdentifier);
    }
    return processes;
}

} // namespace

ScreenCapture::ScreenCapture(WindowServer& windowServer, Accessibility& accessibility, UIMonitor& monitor,
                             PrivacyModeStore& blacklist, Executor& worker, ShareableContent content)
    : windowServer_(windowServer)
    , accessibility_(accessibility)
    , monitor_(monitor)
    , blacklist_(blacklist)
    , worker_(worker)
    , content_(std::move(content))
{
}

QCoro::Task<std::shared_ptr<ScreenCapture>> ScreenCapture::create(WindowServer& windowServer, Accessibility& accessibility,
                                                                  UIMonitor& monitor, PrivacyModeStore& blacklist,
                                                                  Executor* worker)
{
    Executor& executor = worker ? *worker : sharedWorker();
    struct Snapshot {
        bool readable = false;
        QList<ClientWindow> windows;
        QList<DisplayInfo> displays;
    };
    auto take = [&windowServer] {
        Snapshot snapshot;
        snapshot.readable = windowServer.canCaptureScreen();
        if (snapshot.readable) {
            snapshot.windows = windowServer.clientWindows();
            snapshot.displays = windowServer.displays();
        }
        return snapshot;
    };
    const Snapshot snapshot = co_await runOn(executor, std::move(take));
    if (!snapshot.readable)
        throw ScreenCaptureError::unavailable(QStringLiteral("The screen's pixels cannot be read"));

    ShareableContent content;
    content.displays = snapshot.displays;
    QHash<qint32, std::optional<RunningApplication>> owners;
    for (const ClientWindow& window : snapshot.windows) {
        if (window.processIdentifier > 0 && !owners.contains(window.processIdentifier)) {
            const auto application = co_await accessibility.runningApplication(window.processIdentifier);
            owners.insert(window.processIdentifier, application);
            if (application)
                content.applications.push_back(*application);
        }
        ShareableContent::Window entry;
        entry.windowId = window.id;
        entry.processIdentifier = window.processIdentifier;
        entry.owningApplication = owners.value(window.processIdentifier);
        entry.frame = window.geometry;
        entry.isOnScreen = window.isOnScreen;
        content.windows.push_back(entry);
    }
    co_return std::make_shared<ScreenCapture>(windowServer, accessibility, monitor, blacklist, executor, std::move(content));
}

QCoro::Task<std::shared_ptr<ScreenCapture>> ScreenCapture::create()
{
    return create(WindowServer::shared(), Accessibility::shared(), UIMonitor::shared(), PrivacyModeStore::shared());
}

bool ScreenCapture::isBlocked(const std::optional<RunningApplication>& application, const QSet<QString>& blockedIds)
{
    if (!application || !application->bundleIdentifier || application->bundleIdentifier->isEmpty())
        return true;
    return blockedIds.contains(*application->bundleIdentifier);
}

QCoro::Task<QHash<qint32, std::optional<RunningApplication>>> ScreenCapture::applicationsOf(QList<qint32> processes)
{
    QHash<qint32, std::optional<RunningApplication>> applications;
    for (const ShareableContent::Window& window : content_.windows) {
        if (processes.contains(window.processIdentifier))
            applications.insert(window.processIdentifier, window.owningApplication);
    }
    for (qint32 process : std::as_const(processes)) {
        if (!applications.contains(process))
            applications.insert(process, co_await accessibility_.runningApplication(process));
    }
    co_return applications;
}

QString ScreenCapture::windowKey(const ShareableContent::Window& window) const
{
    if (!window.owningApplication || window.processIdentifier < 1)
        return QStringLiteral("unknown");
    try {
        return windowStableKey(window.processIdentifier, window.windowId, accessibility_);
    } catch (const std::exception&) {
        return QStringLiteral("unknown");
    }
}

// --- Windows.

QCoro::Task<ScreenCapture::WindowResults> ScreenCapture::captureWindows(QStringList keys)
{
    // Every capture starts at once.
    std::vector<std::pair<QString, QCoro::Task<QImage>>> running;
    for (const QString& key : std::as_const(keys))
        running.emplace_back(key, captureWindow(key));
    auto collecting = collectCaptures<CaptureWindowError>(std::move(running));
    WindowResults results = co_await collecting;
    co_return results;
}

QCoro::Task<QImage> ScreenCapture::captureWindow(QString key)
{
    const auto found = monitor_.findWindow(key);
    if (!found)
        throw CaptureWindowError::notFound();
    co_return co_await captureWindowWithId(found->first.id);
}

QCoro::Task<QImage> ScreenCapture::captureWindowWithId(quint32 windowId)
{
    const ShareableContent::Window* window = nullptr;
    for (const ShareableContent::Window& candidate : content_.windows) {
        if (candidate.windowId == windowId) {
            window = &candidate;
            break;
        }
    }
    if (!window)
        throw CaptureWindowError::notFound();
    // A window whose application cannot be named is refused like a blocked one.
    if (isBlocked(window->owningApplication, blacklist_.bundleIds()))
        throw CaptureWindowError::blacklisted(
            window->owningApplication ? window->owningApplication->bundleIdentifier.value_or(QString()) : QString());
    const ShareableContent::Window target = *window;
    try {
        co_return co_await captureImage(target);
    } catch (const std::exception& error) {
        throw CaptureWindowError::captureFailed(describe(error));
    }
}

QCoro::Task<QImage> ScreenCapture::captureImage(ShareableContent::Window window)
{
    struct Taken {
        QImage image;
        QRect geometry;
        QList<StackedWindow> above;
    };
    WindowServer& server = windowServer_;
    const quint32 id = window.windowId;
    auto take = [&server, id] {
        Taken taken;
        for (const ClientWindow& client : server.clientWindows()) {
            if (client.id == id)
                taken.geometry = client.geometry;
        }
        // What lies above the window may show in its pixels.
        const QList<StackedWindow> stacked = server.stackedWindows();
        qsizetype position = -1;
        for (qsizetype i = 0; i < stacked.size(); ++i) {
            if (stacked[i].clientId == id || stacked[i].id == id)
                position = i;
        }
        taken.above = stacked.mid(position + 1);
        taken.image = server.captureWindow(id);
        return taken;
    };
    Taken taken = co_await runOn(worker_, std::move(take));
    const auto owners = co_await applicationsOf(processesOf(taken.above));
    const QSet<QString> blockedIds = blacklist_.bundleIds();
    const QRegion blocked = blockedRegion(taken.above, [&](const StackedWindow& above) {
        return isBlocked(owners.value(above.processIdentifier), blockedIds);
    });
    blackOut(taken.image, blocked.translated(-taken.geometry.topLeft()));
    co_return taken.image;
}

QCoro::Task<ScreenCapture::WindowResults> ScreenCapture::captureAppWindows(QString bundleId)
{
    if (bundleId.isEmpty() || blacklist_.bundleIds().contains(bundleId))
        throw CaptureAppWindowsError::blacklisted();
    const RunningApplication* application = nullptr;
    for (const RunningApplication& candidate : content_.applications) {
        if (candidate.bundleIdentifier == bundleId) {
            application = &candidate;
            break;
        }
    }
    if (!application)
        throw CaptureAppWindowsError::notFound();
    std::vector<std::pair<QString, QCoro::Task<QImage>>> running;
    for (const ShareableContent::Window& window : content_.windows) {
        if (window.owningApplication && window.owningApplication->processIdentifier == application->processIdentifier)
            running.emplace_back(windowKey(window), captureImage(window));
    }
    auto collecting = collectCaptures<CaptureWindowError>(std::move(running));
    WindowResults results = co_await collecting;
    co_return results;
}

// --- Displays.

QCoro::Task<ScreenCapture::DisplayResults> ScreenCapture::captureAllDisplays()
{
    QList<quint32> ids;
    for (const DisplayInfo& display : content_.displays)
        ids.push_back(display.id);
    co_return co_await captureDisplays(ids);
}

QCoro::Task<ScreenCapture::DisplayResults> ScreenCapture::captureDisplays(QList<quint32> displayIds)
{
    std::vector<std::pair<quint32, QCoro::Task<QImage>>> running;
    for (quint32 id : std::as_const(displayIds))
        running.emplace_back(id, captureDisplay(id));
    auto collecting = collectCaptures<CaptureDisplayError>(std::move(running));
    DisplayResults results = co_await collecting;
    co_return results;
}

QCoro::Task<QImage> ScreenCapture::captureDisplay(quint32 displayId)
{
    const DisplayInfo* display = nullptr;
    for (const DisplayInfo& candidate : content_.displays) {
        if (candidate.id == displayId) {
            display = &candidate;
            break;
        }
    }
    if (!display)
        throw CaptureDisplayError::notFound();
    const DisplayInfo target = *display;
    try {
        co_return co_await captureDisplayImage(target);
    } catch (const std::exception& error) {
        throw CaptureDisplayError::captureFailed(describe(error));
    }
}

QCoro::Task<QImage> ScreenCapture::captureDisplayImage(DisplayInfo display)
{
    struct Taken {
        QImage image;
        QList<StackedWindow> before;
        QList<StackedWindow> after;
    };
    WindowServer& server = windowServer_;
    const QRect bounds = display.bounds;
    // The stacking is read on both sides of the picture, so that a window that moved
    // meanwhile is blacked out where it was and where it is.
    auto take = [&server, bounds] {
        Taken taken;
        taken.before = server.stackedWindows();
        taken.image = server.captureArea(bounds);
        taken.after = server.stackedWindows();
        return taken;
    };
    Taken taken = co_await runOn(worker_, std::move(take));
    const auto owners = co_await applicationsOf(processesOf(taken.before + taken.after));
    const QSet<QString> blockedIds = blacklist_.bundleIds();
    auto blocked = [&](const StackedWindow& window) {
        return isBlocked(owners.value(window.processIdentifier), blockedIds);
    };
    const QRegion region = blockedRegion(taken.before, blocked) + blockedRegion(taken.after, blocked);
    blackOut(taken.image, region.translated(-bounds.topLeft()));
    co_return taken.image;
}

} // namespace vx
