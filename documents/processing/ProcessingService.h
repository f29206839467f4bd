#pragma once

#include "core/notifications/NotificationCenter.h"
#include "core/runtime/Actor.h"
#include "core/runtime/Timer.h"
#include "documents/pipeline/TaskTracker.h"
#include "documents/processing/ProcessingQueue.h"

#include <QCoroTask>

#include <vector>

namespace vx {

class PauseController;

// Joins the pipeline's notifications to the processing queue: discovered files are queued,
// changed ones scheduled, deleted ones removed, and work starts (after a discovery, a change,
// a finished file, or a resume) only while the pause controller says indexing may run. Its
// observers print a line and start a task on the service's actor, one per notification. An
// actor; create and destroy on the GUI thread.
class ProcessingService {
public:
    // The application's, with the shared processor, database, embedder and pause controller.
    static ProcessingService& shared();

    ProcessingService(FileProcessing& processor, DocumentDatabase& database, Embedder& embedder,
                      PauseController& pauseController, NotificationCenter& notifications = NotificationCenter::shared(),
                      Scheduler& scheduler = systemScheduler());
    ~ProcessingService();
    ProcessingService(const ProcessingService&) = delete;
    ProcessingService& operator=(const ProcessingService&) = delete;

    DocumentProcessingQueue& queue() { return queue_; }

private:
    QCoro::Task<void> handlePauseStateChanged(Notification notification);
    QCoro::Task<void> handleFilesDiscovered(Notification notification);
    QCoro::Task<void> handleFileChanged(Notification notification);
    QCoro::Task<void> handleFileProcessed();
    // Records of files deleted or moved away while the application was closed: removed.
    QCoro::Task<void> removeFilesGoneFromDisk();
    // Read afresh on the GUI thread each time.
    QCoro::Task<bool> isPaused();

    DocumentDatabase& database_;
    PauseController& pauseController_;
    TaskTracker tasks_{"ProcessingService"};
    Actor actor_;
    DocumentProcessingQueue queue_;
    std::vector<Subscription> subscriptions_;
};

} // namespace vx
