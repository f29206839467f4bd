#include "tools/screen/ScreenTools.h"

#include "api/uploads/Upload.h"
#include "api/uploads/UploadPreparation.h"
#include "context/access/ScreenCaptureAccess.h"
#include "context/monitor/UIMonitor.h"
#include "core/runtime/Error.h"
#include "core/runtime/Scheduler.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/x11/WindowServer.h"
#include "tools/approvals/ApprovalManagers.h"
#include "core/runtime/ThreadPool.h"

#include <chrono>
#include <limits>
#include <vector>

namespace vx {
namespace {

using CaptureItem = Components::Schemas::ToolCaptureScreenOutput::OutputPayload::ResultPayloadPayload;

class SharedMonitorWindowSource final : public OnScreenWindowSource {
public:
    std::optional<std::pair<WindowState, ApplicationState>> findWindow(const QString& windowKey) const override
    {
        return UIMonitor::shared().findWindow(windowKey);
    }
    OnScreenWindows::DisplayMap collectOnScreenWindows(bool includeElements) const override
    {
        return windows_.collectOnScreenWindows(includeElements);
    }

private:
    OnScreenWindows windows_;
};

class SharedScreenCapture final : public ScreenCapturing {
public:
    explicit SharedScreenCapture(std::shared_ptr<ScreenCapture> capture) : capture_(std::move(capture)) {}
    QCoro::Task<ScreenCapture::WindowResults> captureWindows(QStringList keys) override
    {
        return capture_->captureWindows(std::move(keys));
    }
    QCoro::Task<ScreenCapture::WindowResults> captureAppWindows(QString bundleId) override
    {
        return capture_->captureAppWindows(std::move(bundleId));
    }
    QCoro::Task<ScreenCapture::DisplayResults> captureDisplays(QList<quint32> displayIds) override
    {
        return capture_->captureDisplays(std::move(displayIds));
    }
    QCoro::Task<ScreenCapture::DisplayResults> captureAllDisplays() override { return capture_->captureAllDisplays(); }

private:
    std::shared_ptr<ScreenCapture> capture_;
};

QCoro::Task<std::unique_ptr<ScreenCapturing>> makeSharedScreenCapture()
{
    std::shared_ptr<ScreenCapture> capture = co_await ScreenCapture::create();
    co_return std::make_unique<SharedScreenCapture>(std::move(capture));
}

QCoro::Task<std::unique_ptr<ScreenCapturing>> makeScreenCaptureOver(WindowServer& windowServer, Accessibility& accessibility,
                                                                    UIMonitor& monitor, PrivacyModeStore& blacklist)
{
    std::shared_ptr<ScreenCapture> capture = co_await ScreenCapture::create(windowServer, accessibility, monitor, blacklist);
    co_return std::make_unique<SharedScreenCapture>(std::move(capture));
}

QString screensXml(const OnScreenWindows::DisplayMap& displays)
{
    const xml::Element root(xml::Element::normalizedElementName(QStringLiteral("screens")),
                            xml::Element::normalizedAttributes({}), OnScreenWindows::screenNodes(displays));
    return root.prettyXmlString();
}

// One image, encoded and uploaded: the address, or the text of why it failed.
struct CaptureUpload {
    std::optional<QString> url;
    QString error;
};

QCoro::Task<CaptureUpload> encodeAndUpload(QImage image, QString fileName)
{
    auto encode = [image] { return encodeImage(image, BitmapFileType::jpeg, 2048, 0.8); };
    std::optional<QByteArray> bytes = co_await runInPool(std::move(encode));
    if (!bytes)
        co_return CaptureUpload{std::nullopt, API::Upload::UploadError::unprocessableContent().localizedDescription()};
    QString failure;
    try {
        const QUrl url = co_await API::Upload::uploadData(std::move(*bytes), fileName);
        co_return CaptureUpload{url.toString(QUrl::FullyEncoded), QString()};
    } catch (const API::Upload::UploadRequestError& error) {
        failure = API::Upload::UploadError::requestError(error).localizedDescription();
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    co_return CaptureUpload{std::nullopt, failure};
}

// Runs the uploads at once; each item is appended as its own upload ends.
class CaptureUploads {
public:
    explicit CaptureUploads(std::vector<CaptureItem>& items) : items_(items) {}

    void addWindow(QString key, QImage image)
    {
        auto run = [](std::vector<CaptureItem>* items, QString windowKey, QImage picture) -> QCoro::Task<void> {
            const CaptureUpload upload = co_await encodeAndUpload(std::move(picture), QStringLiteral("window_") + windowKey
                                                                                          + QStringLiteral(".jpeg"));
            CaptureItem item;
            if (upload.url)
                item.windowCaptured = CaptureItem::WindowCaptured{*upload.url, windowKey};
            else
                item.windowFailed = CaptureItem::WindowFailed{upload.error, windowKey};
            items->push_back(std::move(item));
        };
        tasks_.push_back(run(&items_, std::move(key), std::move(image)));
    }

    void addDisplay(quint32 display, QImage image)
    {
        auto run = [](std::vector<CaptureItem>* items, quint32 displayId, QImage picture) -> QCoro::Task<void> {
            const CaptureUpload upload =
                co_await encodeAndUpload(std::move(picture), QStringLiteral("display_%1.jpeg").arg(displayId));
            CaptureItem item;
            if (upload.url)
                item.displayCaptured = CaptureItem::DisplayCaptured{*upload.url, qint64(displayId)};
            else
                item.displayFailed = CaptureItem::DisplayFailed{upload.error, qint64(displayId)};
            items->push_back(std::move(item));
        };
        tasks_.push_back(run(&items_, display, std::move(image)));
    }

    QCoro::Task<void> waitForAll()
    {
        for (QCoro::Task<void>& task : tasks_)
            co_await task;
    }

private:
    std::vector<CaptureItem>& items_;
    std::vector<QCoro::Task<void>> tasks_;
};

// The item list, or nothing for an input that names no target. Throws ScreenCaptureError
// and CaptureAppWindowsError.
QCoro::Task<std::optional<std::vector<CaptureItem>>>
captureAndUpload(Components::Schemas::ToolCaptureScreenInput::InputPayload input, ScreenCaptureEnvironment environment)
{
    std::unique_ptr<ScreenCapturing> capture = co_await environment.makeCapture();
    std::vector<CaptureItem> items;
    CaptureUploads uploads(items);

    const auto takeWindows = [&](const ScreenCapture::WindowResults& results) {
        for (const auto& [key, result] : results) {
            if (const CaptureWindowError* error = result.error())
                items.push_back(CaptureItem{std::nullopt, std::nullopt,
                                            CaptureItem::WindowFailed{error->localizedDescription(), key}, std::nullopt});
        }
        for (const auto& [key, result] : results) {
            if (const QImage* image = result.image())
                uploads.addWindow(key, *image);
        }
    };
    const auto takeDisplays = [&](const ScreenCapture::DisplayResults& results) {
        for (const auto& [display, result] : results) {
            if (const CaptureDisplayError* error = result.error())
                items.push_back(CaptureItem{std::nullopt, std::nullopt, std::nullopt,
                                            CaptureItem::DisplayFailed{error->localizedDescription(), qint64(display)}});
        }
        for (const auto& [display, result] : results) {
            if (const QImage* image = result.image())
                uploads.addDisplay(display, *image);
        }
    };

    if (input.windowIds) {
        const QStringList keys(input.windowIds->begin(), input.windowIds->end());
        takeWindows(co_await capture->captureWindows(keys));
    } else if (input.bundleId) {
        takeWindows(co_await capture->captureAppWindows(*input.bundleId));
    } else if (input.displayIds) {
        QList<quint32> displays;
        for (const qint64 number : *input.displayIds) {
            // A number no display can have is not passed on.
            if (number < 0 || number > qint64(std::numeric_limits<quint32>::max()))
                items.push_back(
                    CaptureItem{std::nullopt, std::nullopt, std::nullopt,
                                CaptureItem::DisplayFailed{CaptureDisplayError::notFound().localizedDescription(), number}});
            else
                displays.append(quint32(number));
        }
        takeDisplays(co_await capture->captureDisplays(displays));
    } else if (input.allScreens && input.allScreens->isTrue()) {
        takeDisplays(co_await capture->captureAllDisplays());
    } else {
        co_return std::nullopt;
    }
    co_await uploads.waitForAll();
    co_return std::optional<std::vector<CaptureItem>>(std::move(items));
}

} // namespace

OnScreenWindowSource& OnScreenWindowSource::shared()
{
    static SharedMonitorWindowSource source;
    return source;
}

MonitorWindowSource::MonitorWindowSource(UIMonitor& monitor, WindowServer& windowServer, PrivacyModeStore& blacklist)
    : monitor_(monitor)
    , windows_(monitor, windowServer, blacklist)
{
}

std::optional<std::pair<WindowState, ApplicationState>> MonitorWindowSource::findWindow(const QString& windowKey) const
{
    return monitor_.findWindow(windowKey);
}

OnScreenWindows::DisplayMap MonitorWindowSource::collectOnScreenWindows(bool includeElements) const
{
    return windows_.collectOnScreenWindows(includeElements);
}

ScreenCaptureEnvironment ScreenCaptureEnvironment::over(WindowServer& windowServer, Accessibility& accessibility,
                                                        UIMonitor& monitor, PrivacyModeStore& blacklist)
{
    ScreenCaptureEnvironment environment;
    environment.isGranted = [&windowServer] { return windowServer.canCaptureScreen(); };
    environment.requestAccess = [] { return false; };
    environment.makeCapture = [&windowServer, &accessibility, &monitor, &blacklist] {
        return makeScreenCaptureOver(windowServer, accessibility, monitor, blacklist);
    };
    return environment;
}

ScreenCaptureEnvironment ScreenCaptureEnvironment::system()
{
    ScreenCaptureEnvironment environment;
    environment.isGranted = [] { return ScreenCaptureAccess::shared().isGranted(); };
    environment.requestAccess = [] { return false; };
    environment.makeCapture = [] { return makeSharedScreenCapture(); };
    return environment;
}

double millisecondsSince1970(TimePoint moment)
{
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch());
    return double(since.count()) / 1.0e6;
}

QCoro::Task<ToolResult<WindowListOutput>> runGetOnScreenWindowList(const OnScreenWindowSource& source, Scheduler& scheduler)
{
    const QString text = screensXml(source.collectOnScreenWindows(false));
    co_return ToolResult<WindowListOutput>::success(WindowListOutput{text, millisecondsSince1970(scheduler.now())});
}

QCoro::Task<ToolResult<WindowContentsOutput>>
runGetOnScreenWindowContents(Components::Schemas::ToolGetOnScreenWindowContentsInput::InputPayload input,
                             const OnScreenWindowSource& source, PrivacyModeStore& blacklist, Scheduler& scheduler)
{
    using Result = ToolResult<WindowContentsOutput>;
    if (input.windowId) {
        const auto found = source.findWindow(*input.windowId);
        const auto& bundleId = found ? found->second.application.bundleId : std::nullopt;
        if (!found || (bundleId && blacklist.bundleIds().contains(*bundleId)))
            co_return Result::failure(QStringLiteral("Could not find window with key ") + *input.windowId);
        const auto& [state, application] = *found;
        WindowSnapshot snapshot;
        snapshot.key = state.window.key;
        snapshot.appName = application.application.name;
        snapshot.bundleId = application.application.bundleId;
        snapshot.documentUri = state.window.documentUri;
        snapshot.title = state.window.title;
        snapshot.elements = QList<UIModel::Element>(state.roots.begin(), state.roots.end());
        const QString text = snapshot.xmlElement().prettyXmlString();
        co_return Result::success(WindowContentsOutput{text, millisecondsSince1970(scheduler.now())});
    }
    if (input.allWindows && input.allWindows->isTrue()) {
        const QString text = screensXml(source.collectOnScreenWindows(true));
        co_return Result::success(WindowContentsOutput{text, millisecondsSince1970(scheduler.now())});
    }
    co_return Result::failure(QStringLiteral("Invalid input"));
}

QCoro::Task<ToolResult<CaptureScreenOutput>>
runCaptureScreen(Components::Schemas::ToolCaptureScreenInput::InputPayload input, QString toolCallId,
                 CaptureScreenRequestManager& approvals, ScreenCaptureEnvironment environment)
{
    using Result = ToolResult<CaptureScreenOutput>;
    const bool approved = co_await approvals.requestApproval(input, toolCallId);
    // The permission is looked at only after the user answered, so the user is asked first.
    if (!environment.isGranted()) {
        environment.requestAccess();
        co_return Result::failure(QStringLiteral("Screen recording permission not granted."));
    }
    if (!approved)
        co_return Result::failure(QStringLiteral("Screenshot was denied by user."));

    QString failure;
    try {
        std::optional<std::vector<CaptureItem>> items = co_await captureAndUpload(std::move(input), std::move(environment));
        if (!items)
            co_return Result::failure(QStringLiteral("Invalid input"));
        co_return Result::success(CaptureScreenOutput{std::move(*items)});
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    co_return Result::failure(failure);
}

} // namespace vx
