#include "platform/x11/FakeWindowServer.h"

#include "platform/x11/WindowServerError.h"

namespace vx {

class FakeWindowServer::FakeWatch final : public WindowServer::Watch {
public:
    FakeWatch(FakeWindowServer& owner, std::function<void(Change)> changed) : owner_(owner), changed_(std::move(changed)) {}
    ~FakeWatch() override
    {
        std::lock_guard lock(owner_.mutex_);
        owner_.watches_.removeAll(this);
    }

    FakeWindowServer& owner_;
    const std::function<void(Change)> changed_;
};

class FakeWindowServer::FakeClientListWatch final : public WindowServer::Watch {
public:
    FakeClientListWatch(FakeWindowServer& owner, std::function<void()> changed) : owner_(owner), changed_(std::move(changed))
    {
    }
    ~FakeClientListWatch() override
    {
        std::lock_guard lock(owner_.mutex_);
        owner_.clientListWatches_.removeAll(this);
    }

    FakeWindowServer& owner_;
    const std::function<void()> changed_;
};

FakeWindowServer::FakeWindowServer() = default;

FakeWindowServer::~FakeWindowServer() = default;

QList<ClientWindow> FakeWindowServer::clientWindows()
{
    std::lock_guard lock(mutex_);
    return windows_;
}

bool FakeWindowServer::canCaptureScreen()
{
    std::lock_guard lock(mutex_);
    return canCapture_;
}

QList<DisplayInfo> FakeWindowServer::displays()
{
    std::lock_guard lock(mutex_);
    return displays_;
}

QList<StackedWindow> FakeWindowServer::stackedWindows()
{
    std::lock_guard lock(mutex_);
    if (stacked_)
        return *stacked_;
    QList<StackedWindow> stacked;
    for (const ClientWindow& window : std::as_const(windows_)) {
        if (window.isOnScreen)
            stacked.push_back(StackedWindow{window.id, window.id, window.processIdentifier,
                                            window.frame.isNull() ? window.geometry : window.frame});
    }
    return stacked;
}

std::optional<quint32> FakeWindowServer::activeWindow()
{
    std::lock_guard lock(mutex_);
    return active_;
}

QImage FakeWindowServer::captureWindow(quint32 window)
{
    std::lock_guard lock(mutex_);
    ++captures_;
    if (captureError_)
        throw WindowServerError(*captureError_);
    for (const ClientWindow& candidate : std::as_const(windows_)) {
        if (candidate.id != window)
            continue;
        if (!candidate.isOnScreen)
            throw WindowServerError(QStringLiteral("The window is not on screen"));
        return screen_.copy(candidate.geometry);
    }
    throw WindowServerError(QStringLiteral("No such window"));
}

QImage FakeWindowServer::captureArea(const QRect& area)
{
    std::lock_guard lock(mutex_);
    ++captures_;
    if (captureError_)
        throw WindowServerError(*captureError_);
    return screen_.copy(area);
}

std::unique_ptr<WindowServer::Watch> FakeWindowServer::watch(std::function<void(Change)> changed)
{
    auto watch = std::make_unique<FakeWatch>(*this, std::move(changed));
    std::lock_guard lock(mutex_);
    watches_.push_back(watch.get());
    return watch;
}

std::unique_ptr<WindowServer::Watch> FakeWindowServer::watchClientList(std::function<void()> changed)
{
    auto watch = std::make_unique<FakeClientListWatch>(*this, std::move(changed));
    std::lock_guard lock(mutex_);
    clientListWatches_.push_back(watch.get());
    return watch;
}

QList<QImage> FakeWindowServer::windowIcons(quint32 window)
{
    std::lock_guard lock(mutex_);
    return icons_.value(window);
}

bool FakeWindowServer::isCompositing()
{
    std::lock_guard lock(mutex_);
    return compositing_;
}

void FakeWindowServer::keepOnAllDesktops(quint32 window)
{
    std::lock_guard lock(mutex_);
    keptOnAllDesktops_.append(window);
}

void FakeWindowServer::activateForUser(quint32 window)
{
    std::lock_guard lock(mutex_);
    activatedForUser_.append(window);
}

QList<quint32> FakeWindowServer::activatedForUser() const
{
    std::lock_guard lock(mutex_);
    return activatedForUser_;
}

void FakeWindowServer::setCompositing(bool compositing)
{
    std::lock_guard lock(mutex_);
    compositing_ = compositing;
}

QList<quint32> FakeWindowServer::keptOnAllDesktops() const
{
    std::lock_guard lock(mutex_);
    return keptOnAllDesktops_;
}

void FakeWindowServer::setClientWindows(QList<ClientWindow> windows)
{
    QList<std::function<void()>> callbacks;
    {
        std::lock_guard lock(mutex_);
        windows_ = std::move(windows);
        for (FakeClientListWatch* watch : std::as_const(clientListWatches_))
            callbacks.push_back(watch->changed_);
    }
    for (const auto& callback : callbacks)
        callback();
}

void FakeWindowServer::setWindowIcons(quint32 window, QList<QImage> icons)
{
    std::lock_guard lock(mutex_);
    icons_.insert(window, std::move(icons));
}

void FakeWindowServer::setCanCaptureScreen(bool allowed)
{
    std::lock_guard lock(mutex_);
    canCapture_ = allowed;
}

void FakeWindowServer::setDisplays(QList<DisplayInfo> displays)
{
    std::lock_guard lock(mutex_);
    displays_ = std::move(displays);
}

void FakeWindowServer::setStackedWindows(std::optional<QList<StackedWindow>> windows)
{
    std::lock_guard lock(mutex_);
    stacked_ = std::move(windows);
}

void FakeWindowServer::setScreenImage(QImage screen)
{
    std::lock_guard lock(mutex_);
    screen_ = std::move(screen);
}

void FakeWindowServer::setCaptureError(std::optional<QString> error)
{
    std::lock_guard lock(mutex_);
    captureError_ = std::move(error);
}

int FakeWindowServer::captures() const
{
    std::lock_guard lock(mutex_);
    return captures_;
}

void FakeWindowServer::setActiveWindow(std::optional<quint32> window)
{
    {
        std::lock_guard lock(mutex_);
        active_ = window;
    }
    notify(Change::activeWindow);
}

void FakeWindowServer::switchDesktop()
{
    notify(Change::currentDesktop);
}

void FakeWindowServer::notify(Change change)
{
    QList<std::function<void(Change)>> callbacks;
    {
        std::lock_guard lock(mutex_);
        for (FakeWatch* watch : std::as_const(watches_))
            callbacks.push_back(watch->changed_);
    }
    for (const auto& callback : callbacks)
        callback(change);
}

} // namespace vx
