#include "documents/processing/ProcessingQueue.h"

#include "core/config/BundleIdentifier.h"
#include "core/files/LocalPaths.h"
#include "core/runtime/Error.h"
#include "core/runtime/Scheduler.h"
#include "documents/database/DocumentDatabase.h"
#include "documents/pipeline/PipelineNotifications.h"
#include "documents/processing/Embedder.h"
#include "documents/processing/FileProcessor.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>

#include <sys/stat.h>

#include <chrono>

namespace vx {

namespace names = documentNotifications;
namespace keys = documentNotifications::keys;

namespace {

bool pathExists(const QString& path)
{
    struct stat info {};
    const QByteArray encoded = localPaths::toBytes(path);
    return !encoded.isEmpty() && ::lstat(encoded.constData(), &info) == 0;
}

// The model could not be had: not the file's fault.
bool lacksModel(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FileProcessor::ProcessingError& error) {
        return error.errorCase() == FileProcessor::ProcessingError::Case::modelUnavailable;
    } catch (...) {
        return false;
    }
}

TimePoint toMilliseconds(TimePoint date)
{
    return std::chrono::floor<std::chrono::milliseconds>(date);
}

} // namespace

QString DocumentProcessingQueue::ProcessingFailure::errorMessage() const
{
    return describe(error);
}

DocumentProcessingQueue::DocumentProcessingQueue(FileProcessing& processor, DocumentDatabase& database, Embedder& embedder,
                                                 NotificationCenter& notifications, Scheduler& scheduler, StartGate mayStart)
    : processor_(processor)
    , database_(database)
    , embedder_(embedder)
    , notifications_(notifications)
    , scheduler_(scheduler)
    , mayStart_(std::move(mayStart))
    , mainContext_(std::make_unique<QObject>())
    , actor_(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".documentProcessingQueue"))
{
    Q_ASSERT(Executor::main().isCurrent());
}

DocumentProcessingQueue::~DocumentProcessingQueue()
{
    // After this, no job on the actor starts a file or reaches for the GUI thread's timer.
    actor_.runBlocking([this] {
        closing_ = true;
        for (const Ticket& ticket : std::as_const(processingTasks_))
            ticket.cancelled->store(true);
        processingTasks_.clear();
    });
    mainContext_.reset();
    // Before the wait, which runs the event loop.
    debounceTimer_.cancel();
    modelRetryTimer_.cancel();
    tasks_.waitUntilIdle();
}

QCoro::Task<void> DocumentProcessingQueue::enqueue(QSet<QUrl> urls)
{
    auto work = [this, urls = std::move(urls)] { return enqueueHere(urls); };
    co_await actor_.run(std::move(work));
}

QCoro::Task<void> DocumentProcessingQueue::processNext()
{
    auto work = [this] { processNextHere(); };
    co_await actor_.run(std::move(work));
}

QCoro::Task<void> DocumentProcessingQueue::scheduleChange(QUrl url)
{
    auto work = [this, url] { scheduleChangeHere(url); };
    co_await actor_.run(std::move(work));
}

QCoro::Task<void> DocumentProcessingQueue::removeFile(QUrl url)
{
    auto work = [this, url] { return removeFileHere(url); };
    co_await actor_.run(std::move(work));
}

QCoro::Task<void> DocumentProcessingQueue::pauseProcessing()
{
    auto work = [this] {
        for (const Ticket& ticket : std::as_const(processingTasks_))
            ticket.cancelled->store(true);
        processingTasks_.clear();
        queuedFiles_.unite(processingFiles_);
        processingFiles_.clear();
        tasks_.start(actor_, [this] { return embedder_.clearCache(); });
    };
    co_await actor_.run(std::move(work));
}

QCoro::Task<DocumentProcessingQueue::Statistics> DocumentProcessingQueue::statistics()
{
    auto read = [this] {
        return Statistics{int(queuedFiles_.size()), int(processingFiles_.size()), int(failedFiles_.size()), failedFiles_,
                          waitingForModel_};
    };
    co_return co_await actor_.run(std::move(read));
}

QCoro::Task<QHash<QUrl, DocumentProcessingQueue::ProcessingFailure>> DocumentProcessingQueue::failedFiles()
{
    auto read = [this] { return QHash<QUrl, ProcessingFailure>(failedFiles_); };
    co_return co_await actor_.run(std::move(read));
}

QCoro::Task<QSet<QUrl>> DocumentProcessingQueue::queuedFiles()
{
    auto read = [this] { return QSet<QUrl>(queuedFiles_); };
    co_return co_await actor_.run(std::move(read));
}

QCoro::Task<QSet<QUrl>> DocumentProcessingQueue::processingFiles()
{
    auto read = [this] { return QSet<QUrl>(processingFiles_); };
    co_return co_await actor_.run(std::move(read));
}

QCoro::Task<QSet<QUrl>> DocumentProcessingQueue::pendingChanges()
{
    auto read = [this] { return QSet<QUrl>(pendingChanges_); };
    co_return co_await actor_.run(std::move(read));
}

QCoro::Task<void> DocumentProcessingQueue::enqueueHere(QSet<QUrl> urls)
{
    for (const QUrl& url : std::as_const(urls)) {
        const QString path = url.toLocalFile();
        if (!pathExists(path)) {
            co_await removeFileHere(url);
            continue;
        }
        std::optional<FileRecord> record;
        try {
            record = co_await database_.getFile(path);
        } catch (...) {
            // A lookup that fails counts as no record: the file is indexed again.
            record.reset();
        }
        if (!record) {
            queuedFiles_.insert(url);
            continue;
        }
        // Any other date or size is taken, an older date too (content restored from a backup
        // keeps its dates); the hash then tells whether the content changed. The database
        // keeps dates to the millisecond.
        const auto stamp = fileStamp(path);
        if (!stamp || toMilliseconds(record->modifiedAt) != toMilliseconds(stamp->modifiedAt) || record->size != stamp->size)
            queuedFiles_.insert(url);
    }
}

void DocumentProcessingQueue::processNextHere()
{
    while (!closing_ && !waitingForModel_ && processingFiles_.size() < maxConcurrentOperations && !queuedFiles_.isEmpty()) {
        const auto first = queuedFiles_.begin();
        const QUrl url = *first;
        queuedFiles_.erase(first);
        processingFiles_.insert(url);
        // A file queued again while it runs: the older task is superseded.
        if (const auto older = processingTasks_.constFind(url); older != processingTasks_.cend())
            older->cancelled->store(true);
        const Ticket ticket{++nextGeneration_, std::make_shared<std::atomic<bool>>(false)};
        processingTasks_.insert(url, ticket);
        tasks_.start(actor_, [this, url, ticket] { return processFile(url, ticket); });
    }
}

bool DocumentProcessingQueue::isCurrent(const QUrl& url, const Ticket& ticket) const
{
    const auto found = processingTasks_.constFind(url);
    return !ticket.cancelled->load() && found != processingTasks_.cend() && found->generation == ticket.generation;
}

QCoro::Task<void> DocumentProcessingQueue::processFile(QUrl url, Ticket ticket)
{
    // Cancelled before it began: the pause has queued the file again, or it was removed.
    if (!isCurrent(url, ticket))
        co_return;

    // The content already indexed, so that the same content under a new date costs no work.
    std::optional<QString> storedHash;
    try {
        const QString path = url.toLocalFile();
        if (const std::optional<FileRecord> stored = co_await database_.getFile(path))
            storedHash = stored->hash;
    } catch (...) {
        // Unknown: the file is indexed in full.
    }
    if (!isCurrent(url, ticket))
        co_return;

    std::optional<ProcessedFile> processed;
    std::exception_ptr failure;
    // A second round only when the stored content changed between the lookup and the refresh:
    // then the file is indexed in full.
    for (int round = 0; round < 2; ++round) {
        processed.reset();
        try {
            processed = co_await processor_.process(url, storedHash);
        } catch (...) {
            failure = std::current_exception();
        }
        // Paused, removed or superseded meanwhile: whatever came out is dropped.
        if (!isCurrent(url, ticket))
            co_return;
        if (failure) {
            if (lacksModel(failure))
                waitForModel(url);
            else
                recordFailure(url, failure);
            co_return;
        }
        if (!processed->unchanged)
            break;
        std::optional<FileRecord> refreshed;
        try {
            refreshed = co_await database_.refreshFile(processed->record);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isCurrent(url, ticket))
            co_return;
        if (failure) {
            recordFailure(url, failure);
            co_return;
        }
        if (refreshed) {
            processed->record = std::move(*refreshed);
            break;
        }
        storedHash.reset();
    }

    if (!processed->unchanged) {
        try {
            co_await database_.saveFile(processed->record, processed->chunks);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isCurrent(url, ticket))
            co_return;
        if (failure) {
            recordFailure(url, failure);
            co_return;
        }
    }
    // The bookkeeping first: an observer may act on the queue at once.
    modelRetryDelay_ = modelRetryInterval;
    failedFiles_.remove(url);
    finish(url);
    notifications_.post(names::fileProcessed,
                        {{keys::success, true}, {keys::fileRecord, QVariant::fromValue(processed->record)}});
}

void DocumentProcessingQueue::finish(const QUrl& url)
{
    processingFiles_.remove(url);
    processingTasks_.remove(url);
}

void DocumentProcessingQueue::recordFailure(const QUrl& url, std::exception_ptr error)
{
    failedFiles_.insert(url, ProcessingFailure{url, error, scheduler_.now()});
    finish(url);
    notifications_.post(names::fileProcessed, {{keys::success, false}, {keys::url, url}, {keys::error, describe(error)}});
}

void DocumentProcessingQueue::waitForModel(const QUrl& url)
{
    finish(url);
    queuedFiles_.insert(url);
    if (waitingForModel_ || closing_)
        return;
    waitingForModel_ = true;
    const Milliseconds delay = modelRetryDelay_;
    modelRetryDelay_ = std::min(modelRetryDelay_ * 2, longestModelRetryInterval);
    // The timer is the GUI thread's, like every timer.
    QMetaObject::invokeMethod(
        mainContext_.get(),
        [this, delay] {
            modelRetryTimer_ =
                scheduler_.schedule(delay, [this] { tasks_.start(actor_, [this] { return modelRetryDue(); }); });
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> DocumentProcessingQueue::modelRetryDue()
{
    waitingForModel_ = false;
    // Only while indexing may run, as at the end of the change debounce.
    if (mayStart_) {
        const bool mayStart = co_await mayStart_();
        if (!mayStart)
            co_return;
    }
    processNextHere();
}

QCoro::Task<void> DocumentProcessingQueue::removeFileHere(QUrl url)
{
    if (const auto task = processingTasks_.constFind(url); task != processingTasks_.cend())
        task->cancelled->store(true);
    processingTasks_.remove(url);
    queuedFiles_.remove(url);
    processingFiles_.remove(url);
    failedFiles_.remove(url);
    pendingChanges_.remove(url);
    try {
        const QString path = url.toLocalFile();
        co_await database_.deleteFile(path);
    } catch (...) {
        // Nothing stored, or nothing to be done about it.
    }
}

void DocumentProcessingQueue::scheduleChangeHere(const QUrl& url)
{
    pendingChanges_.insert(url);
    if (closing_)
        return;
    // Every change starts the wait again. The timer is the GUI thread's, like every timer.
    QMetaObject::invokeMethod(
        mainContext_.get(),
        [this] {
            debounceTimer_ =
                scheduler_.schedule(debounceInterval, [this] { tasks_.start(actor_, [this] { return debounceEnded(); }); });
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> DocumentProcessingQueue::debounceEnded()
{
    QSet<QUrl> changed;
    changed.swap(pendingChanges_);
    co_await enqueueHere(std::move(changed));
    // Only while indexing may run: on battery or paused by hand the changes just wait.
    if (mayStart_) {
        const bool mayStart = co_await mayStart_();
        if (!mayStart)
            co_return;
    }
    processNextHere();
}

} // namespace vx
