#include "app/startup/StandIns.h"

#include "core/runtime/Async.h"
#include "documents/processing/PauseController.h"
#include "documents/processing/ProcessingQueue.h"
#include "documents/processing/ProcessingService.h"
#include "documents/scanning/ScannerService.h"
#include "documents/uploading/UploadService.h"
#include "shell/readiness/ConfigurationManager.h"
#include "signin/state/AuthManager.h"
#include "ui/style/Styles.h"
#include "ui/views/SmallViews.h"
#include "ui/windows/WindowRegistry.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace vx {

QWidget* makeStandInWindow(const QString& identifier, const QString& text)
{
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Vextaro"));
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel(text, window);
    label->setFont(style::brandBody());
    label->setWordWrap(true);
    layout->addWidget(new style::Logomark(48, window), 0, Qt::AlignHCenter);
    layout->addWidget(label);
    window->setObjectName(identifier);
    window->resize(420, 240);
    return window;
}

void StandInChatFeature::toggleFloatingChat()
{
    showFloatingChat();
}

void StandInChatFeature::showFloatingChat()
{
    WindowRegistry::activateApplication();
    windows_.openWindow(QLatin1String(WindowRegistry::windowedChat));
}

void StandInChatFeature::presentWindowedChat()
{
    WindowRegistry::activateApplication();
    windows_.openWindow(QLatin1String(WindowRegistry::windowedChat));
}

DocumentsPipelineStatus::DocumentsPipelineStatus(QObject* parent) : PipelineStatus(parent)
{
    connect(&ScannerService::shared(), &ScannerService::isScanningChanged, this, &PipelineStatus::changed);
    connect(&PauseController::shared(), &PauseController::isPausedChanged, this, &PipelineStatus::changed);
}

bool DocumentsPipelineStatus::isScanning() const
{
    return ScannerService::shared().isScanning();
}

bool DocumentsPipelineStatus::isIndexingPaused() const
{
    return PauseController::shared().isPaused();
}

QCoro::Task<PipelineStatus::Counts> DocumentsPipelineStatus::readCounts()
{
    const auto statistics = co_await ProcessingService::shared().queue().statistics();
    const auto buffer = co_await UploadService::shared().buffer();
    Counts counts;
    counts.queued = statistics.queued;
    counts.processing = statistics.processing;
    counts.failed = statistics.failed;
    counts.uploadPending = int(buffer.size());
    co_return counts;
}

} // namespace vx
