#pragma once

#include "platform/x11/WindowServer.h"

#include <QHash>

#include <mutex>

namespace vx {

// An in-memory window server for tests. The screen is one image in root-window coordinates;
// captures copy from it.
class FakeWindowServer final : public WindowServer {
public:
    FakeWindowServer();
    ~FakeWindowServer() override;

    QList<ClientWindow> clientWindows() override;
    bool canCaptureScreen() override;
    QList<DisplayInfo> displays() override;
    QList<StackedWindow> stackedWindows() override;
    std::optional<quint32> activeWindow() override;
    QImage captureWindow(quint32 window) override;
    QImage captureArea(const QRect& area) override;
    std::unique_ptr<Watch> watch(std::function<void(Change)> changed) override;
    std::unique_ptr<Watch> watchClientList(std::function<void()> changed) override;
    QList<QImage> windowIcons(quint32 window) override;
    bool isCompositing() override;
    void keepOnAllDesktops(quint32 window) override;
    void activateForUser(quint32 window) override;

    // Replaces the client windows and tells the client-list watchers.
    void setClientWindows(QList<ClientWindow> windows);
    void setWindowIcons(quint32 window, QList<QImage> icons);
    void setCanCaptureScreen(bool allowed);
    void setDisplays(QList<DisplayInfo> displays);
    // When not set, the on-screen client windows stand for themselves.
    void setStackedWindows(std::optional<QList<StackedWindow>> windows);
    void setScreenImage(QImage screen);
    // Every capture fails with this text.
    void setCaptureError(std::optional<QString> error);
    int captures() const;
    void setCompositing(bool compositing);
    // The windows keepOnAllDesktops was asked for, in order.
    QList<quint32> keptOnAllDesktops() const;
    // The windows activateForUser was asked for, in order.
    QList<quint32> activatedForUser() const;

    // Changes the active window and tells the watchers.
    void setActiveWindow(std::optional<quint32> window);
    // Tells the watchers that the current desktop changed.
    void switchDesktop();

private:
    class FakeWatch;
    class FakeClientListWatch;
    void notify(Change change);

    mutable std::mutex mutex_;
    QList<ClientWindow> windows_;
    bool canCapture_ = true;
    QList<DisplayInfo> displays_;
    std::optional<QList<StackedWindow>> stacked_;
    std::optional<quint32> active_;
    QImage screen_;
    std::optional<QString> captureError_;
    int captures_ = 0;
    QList<FakeWatch*> watches_;
    QList<FakeClientListWatch*> clientListWatches_;
    QHash<quint32, QList<QImage>> icons_;
    bool compositing_ = false;
    QList<quint32> keptOnAllDesktops_;
    QList<quint32> activatedForUser_;
};

} // namespace vx
