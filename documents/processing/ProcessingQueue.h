#pragma once

#include "core/notifications/NotificationCenter.h"
#include "core/runtime/Actor.h"
#include "core/runtime/Timer.h"
#include "documents/pipeline/TaskTracker.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

class QObject;

namespace vx {

class DocumentDatabase;
class Embedder;
class FileProcessing;

// The files waiting to be indexed, run at most nine at a time through the file processor, and
// their outcomes: each result is stored in the document database and announced with
// "documents.fileProcessed"; each failure is kept with its error and time. Changed files are
// taken only after five minutes without any change. An actor: its state lives on its own
// thread; every operation may be awaited from the GUI thread or another actor. The queue
// does not know about pausing: its owner decides when work may start (processNext), and
// says so for the end of the change debounce through `mayStart`.
//
// Every started file carries a generation: a task that was cancelled (by pause or removal)
// or superseded by a newer task for the same file changes nothing when it ends, so the
// bookkeeping always describes the newest task, pause always reaches what runs, and never
// more than nine files count as processing.
class DocumentProcessingQueue {
public:
    static constexpr int maxConcurrentOperations = 9;
    static constexpr Milliseconds debounceInterval{300'000};
    // The first wait for a model that cannot be had; each failed try doubles it, to 16 minutes.
    static constexpr Milliseconds modelRetryInterval{60'000};
    static constexpr Milliseconds longestModelRetryInterval{960'000};

    struct ProcessingFailure {
        QUrl url;
        std::exception_ptr error; // FileProcessor::ProcessingError, or the database's error
        TimePoint timestamp;

        // The error's description.
        QString errorMessage() const;
        friend bool operator==(const ProcessingFailure& a, const ProcessingFailure& b)
        {
            return a.url == b.url && a.timestamp == b.timestamp;
        }
    };

    struct Statistics {
        int queued = 0;
        int processing = 0;
        int failed = 0;
        QHash<QUrl, ProcessingFailure> failures;
        // The document model cannot be had: files wait for the next try.
        bool waitingForModel = false;
    };

    // Whether work may start now (the owner's pause check).
    using StartGate = std::function<QCoro::Task<bool>()>;

    // Create and destroy on the GUI thread. `mayStart` is asked at the end of the change
    // debounce; unset, work always starts then.
    DocumentProcessingQueue(FileProcessing& processor, DocumentDatabase& database, Embedder& embedder,
                            NotificationCenter& notifications = NotificationCenter::shared(),
                            Scheduler& scheduler = systemScheduler(), StartGate mayStart = {});
    // Waits for the tasks it started (cancelled ones end after their file's processing).
    ~DocumentProcessingQueue();
    DocumentProcessingQueue(const DocumentProcessingQueue&) = delete;
    DocumentProcessingQueue& operator=(const DocumentProcessingQueue&) = delete;

    // Queues the files that are new or changed since they were stored; removes the ones that
    // no longer exist. Starts nothing.
    QCoro::Task<void> enqueue(QSet<QUrl> urls);
    // Starts files until nine run or nothing is queued.
    QCoro::Task<void> processNext();
    // A changed file: queued with every other change once five minutes pass without one.
    QCoro::Task<void> scheduleChange(QUrl url);
    // Forgets the file (a running task's result is dropped) and deletes its stored records.
    QCoro::Task<void> removeFile(QUrl url);
    // Cancels every running file and queues it again; the embedder lets go of its models.
    QCoro::Task<void> pauseProcessing();

    QCoro::Task<Statistics> statistics();
    QCoro::Task<QHash<QUrl, ProcessingFailure>> failedFiles();
    QCoro::Task<QSet<QUrl>> queuedFiles();
    QCoro::Task<QSet<QUrl>> processingFiles();
    QCoro::Task<QSet<QUrl>> pendingChanges();

private:
    struct Ticket {
        quint64 generation = 0;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    // On the actor.
    QCoro::Task<void> enqueueHere(QSet<QUrl> urls);
    void processNextHere();
    QCoro::Task<void> processFile(QUrl url, Ticket ticket);
    bool isCurrent(const QUrl& url, const Ticket& ticket) const;
    void finish(const QUrl& url);
    void recordFailure(const QUrl& url, std::exception_ptr error);
    // The file goes back to the queue, and nothing starts until the next try.
    void waitForModel(const QUrl& url);
    QCoro::Task<void> modelRetryDue();
    QCoro::Task<void> removeFileHere(QUrl url);
    void scheduleChangeHere(const QUrl& url);
    QCoro::Task<void> debounceEnded();

    FileProcessing& processor_;
    DocumentDatabase& database_;
    Embedder& embedder_;
    NotificationCenter& notifications_;
    Scheduler& scheduler_;
    const StartGate mayStart_;

    // Touched only on actor_.
    QSet<QUrl> queuedFiles_;
    QSet<QUrl> processingFiles_;
    QHash<QUrl, ProcessingFailure> failedFiles_;
    QHash<QUrl, Ticket> processingTasks_;
    QSet<QUrl> pendingChanges_;
    quint64 nextGeneration_ = 0;
    bool closing_ = false; // the queue is going: nothing new starts
    bool waitingForModel_ = false;
    Milliseconds modelRetryDelay_ = modelRetryInterval;

    // The debounce timer lives on the GUI thread; jobs for it are posted to this context,
    // which goes first when the queue goes.
    std::unique_ptr<QObject> mainContext_;
    ScopedTimer debounceTimer_;
    ScopedTimer modelRetryTimer_;

    TaskTracker tasks_{"DocumentProcessingQueue"};
    Actor actor_;
};

} // namespace vx
