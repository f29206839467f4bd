#include "app/tray/DocumentsPipelineStatus.h"

#include "core/runtime/Async.h"
#include "documents/processing/PauseController.h"
#include "documents/processing/ProcessingQueue.h"
#include "documents/processing/ProcessingService.h"
#include "documents/scanning/ScannerService.h"
#include "documents/uploading/UploadService.h"

namespace vx {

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
