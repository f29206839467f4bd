#pragma once

#include "context/screen/CaptureErrors.h"
#include "context/screen/ShareableContent.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <map>
#include <memory>

namespace vx {

class Accessibility;
class PrivacyModeStore;
class Executor;
class UIMonitor;
class WindowServer;

// Still images of windows and displays, one capture request at a time: windows by their keys
// in the accessibility model, the windows of one application, or displays. Each item gives
// its image or its error, so one failing item does not spoil the others. What may be
// captured is fixed when the capture is made.
//
// Privacy Mode: a window of a blocked application, or of one whose identity is unknown, is
// refused, and so is such an application; in display images (and where such a window lies
// over a captured window) their windows are blacked out, since the X server cannot leave
// them out of the picture.
//
// The window server is asked on a worker thread, never on the calling one.
class ScreenCapture {
public:
    using WindowResults = std::map<QString, CaptureResult<CaptureWindowError>>;
    using DisplayResults = std::map<quint32, CaptureResult<CaptureDisplayError>>;

    // Takes the snapshot of what may be captured. Throws ScreenCaptureError when the
    // screen cannot be read.
    static QCoro::Task<std::shared_ptr<ScreenCapture>> create(WindowServer& windowServer, Accessibility& accessibility,
                                                              UIMonitor& monitor, PrivacyModeStore& blacklist,
                                                              Executor* worker = nullptr);
    static QCoro::Task<std::shared_ptr<ScreenCapture>> create();

    const ShareableContent& content() const { return content_; }

    // Every failure is a captureFailed entry wrapping the item's own error.
    QCoro::Task<WindowResults> captureWindows(QStringList keys);
    // Throws CaptureWindowError.
    QCoro::Task<QImage> captureWindow(QString key);
    QCoro::Task<QImage> captureWindowWithId(quint32 windowId);
    // The window's pixels; throws the window server's error unchanged.
    QCoro::Task<QImage> captureImage(ShareableContent::Window window);

    // Keys in the model's window-key form ("unknown" when the owner's start cannot be read).
    // Throws CaptureAppWindowsError for the application as a whole.
    QCoro::Task<WindowResults> captureAppWindows(QString bundleId);

    QCoro::Task<DisplayResults> captureAllDisplays();
    QCoro::Task<DisplayResults> captureDisplays(QList<quint32> displayIds);
    // Throws CaptureDisplayError.
    QCoro::Task<QImage> captureDisplay(quint32 displayId);
    // The display's pixels with blocked windows blacked out; throws the window server's error
    // unchanged.
    QCoro::Task<QImage> captureDisplayImage(DisplayInfo display);

    ScreenCapture(WindowServer& windowServer, Accessibility& accessibility, UIMonitor& monitor, PrivacyModeStore& blacklist,
                  Executor& worker, ShareableContent content);

private:
    // Whether the application of a process may not be shown (blocked or unknown).
    // The Privacy Mode list is read once per capture and handed in.
    static bool isBlocked(const std::optional<RunningApplication>& application, const QSet<QString>& blockedIds);
    // The applications of these processes, from the snapshot or asked now.
    QCoro::Task<QHash<qint32, std::optional<RunningApplication>>> applicationsOf(QList<qint32> processes);
    QString windowKey(const ShareableContent::Window& window) const;

    WindowServer& windowServer_;
    Accessibility& accessibility_;
    UIMonitor& monitor_;
    PrivacyModeStore& blacklist_;
    Executor& worker_;
    const ShareableContent content_;
};

} // namespace vx
