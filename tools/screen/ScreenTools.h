#pragma once

// The window list and window contents tools (the UI monitor's model as XML) and the
// screen-capture tool (images of windows and displays, uploaded).

#include "api/schemas/ToolInputs.h"
#include "api/schemas/ToolOutputs.h"
#include "context/monitor/MonitorState.h"
#include "context/screen/OnScreenWindows.h"
#include "context/screen/ScreenCapture.h"
#include "tools/runner/ToolResult.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vx {

class Accessibility;
class PrivacyModeStore;
class CaptureScreenRequestManager;
class Scheduler;
class UIMonitor;
class WindowServer;

using WindowListOutput = Components::Schemas::ToolGetOnScreenWindowListOutput::OutputPayload;
using WindowContentsOutput = Components::Schemas::ToolGetOnScreenWindowContentsOutput::OutputPayload;
using CaptureScreenOutput = Components::Schemas::ToolCaptureScreenOutput::OutputPayload;

// What the window tools read of the UI monitor.
class OnScreenWindowSource {
public:
    virtual ~OnScreenWindowSource() = default;
    virtual std::optional<std::pair<WindowState, ApplicationState>> findWindow(const QString& windowKey) const = 0;
    virtual OnScreenWindows::DisplayMap collectOnScreenWindows(bool includeElements) const = 0;

    // The shared UI monitor (made when it does not exist yet) and the window server.
    static OnScreenWindowSource& shared();
};

// The source over a UI monitor and the window server.
class MonitorWindowSource final : public OnScreenWindowSource {
public:
    MonitorWindowSource(UIMonitor& monitor, WindowServer& windowServer, PrivacyModeStore& blacklist);
    std::optional<std::pair<WindowState, ApplicationState>> findWindow(const QString& windowKey) const override;
    OnScreenWindows::DisplayMap collectOnScreenWindows(bool includeElements) const override;

private:
    UIMonitor& monitor_;
    OnScreenWindows windows_;
};

// The captures the capture tool makes; one per call, so what may be captured is read anew.
class ScreenCapturing {
public:
    virtual ~ScreenCapturing() = default;
    virtual QCoro::Task<ScreenCapture::WindowResults> captureWindows(QStringList keys) = 0;
    // Throws CaptureAppWindowsError.
    virtual QCoro::Task<ScreenCapture::WindowResults> captureAppWindows(QString bundleId) = 0;
    virtual QCoro::Task<ScreenCapture::DisplayResults> captureDisplays(QList<quint32> displayIds) = 0;
    virtual QCoro::Task<ScreenCapture::DisplayResults> captureAllDisplays() = 0;
};

struct ScreenCaptureEnvironment {
    // Whether screen capture is permitted (ScreenCaptureAccess by default).
    std::function<bool()> isGranted;
    // Asks the system for the permission; true when granted. On X11 there is nothing to ask.
    std::function<bool()> requestAccess;
    // Throws ScreenCaptureError (a ScreenCapture over the shared services by default).
    std::function<QCoro::Task<std::unique_ptr<ScreenCapturing>>()> makeCapture;

    static ScreenCaptureEnvironment system();
    // Captures over these services; the permission is the window server's.
    static ScreenCaptureEnvironment over(WindowServer& windowServer, Accessibility& accessibility, UIMonitor& monitor,
                                         PrivacyModeStore& blacklist);
};

// Milliseconds since 1970 with their fraction.
double millisecondsSince1970(TimePoint moment);

QCoro::Task<ToolResult<WindowListOutput>> runGetOnScreenWindowList(const OnScreenWindowSource& source, Scheduler& scheduler);
// A window of an application that is in Privacy Mode now is not found, whatever the model
// still holds of it.
QCoro::Task<ToolResult<WindowContentsOutput>>
runGetOnScreenWindowContents(Components::Schemas::ToolGetOnScreenWindowContentsInput::InputPayload input,
                             const OnScreenWindowSource& source, PrivacyModeStore& blacklist, Scheduler& scheduler);

QCoro::Task<ToolResult<CaptureScreenOutput>>
runCaptureScreen(Components::Schemas::ToolCaptureScreenInput::InputPayload input, QString toolCallId,
                 CaptureScreenRequestManager& approvals, ScreenCaptureEnvironment environment);

} // namespace vx
