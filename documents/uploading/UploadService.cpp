#include "documents/uploading/UploadService.h"

#include "core/config/BundleIdentifier.h"
#include "core/runtime/Scheduler.h"
#include "documents/database/DocumentDatabase.h"
#include "documents/pipeline/PipelineNotifications.h"
#include "documents/processing/FileProcessor.h"

namespace vx {

namespace names = documentNotifications;
namespace keys = documentNotifications::keys;
using Components::Schemas::Document;
using documentNotifications::value;

UploadService& UploadService::shared()
{
    static auto* service = new UploadService(DocumentDatabase::shared());
    return *service;
}

UploadService::UploadService(DocumentDatabase& database, NotificationCenter& notifications, Scheduler& scheduler,
                             Uploader uploader)
    : database_(database)
    , notifications_(notifications)
    , scheduler_(scheduler)
    , uploader_(std::move(uploader))
    , actor_(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".uploadService"))
{
    Q_ASSERT(Executor::main().isCurrent());
    subscription_ = notifications_.observe(names::fileProcessed, [this](const Notification& notification) {
        tasks_.start(actor_, [this, notification] { return handleFileProcessed(notification); });
    });
    timer_ = scheduler_.scheduleRepeating(uploadInterval, [this] { tasks_.start(actor_, [this] { return tick(); }); });
    tasks_.start(actor_, [this] { return loadPendingUploads(); });
}

UploadService::~UploadService()
{
    subscription_.cancel();
    // Before the wait, which runs the event loop.
    timer_.cancel();
    tasks_.waitUntilIdle();
}

QCoro::Task<QSet<QString>> UploadService::buffer()
{
    auto read = [this] { return QSet<QString>(buffer_); };
    co_return co_await actor_.run(std::move(read));
}

QCoro::Task<bool> UploadService::isUploading()
{
    auto read = [this] { return isUploading_; };
    co_return co_await actor_.run(std::move(read));
}

QCoro::Task<void> UploadService::flush()
{
    auto work = [this] { return flushHere(); };
    co_await actor_.run(std::move(work));
}

Document UploadService::makeDocument(const FileRecord& record, const std::vector<ChunkRecord>& chunks)
{
    Document document;
    document.fileHash = record.hash;
    document.filePath = record.path;
    document.fileSize = record.size;
    document.createdAt = record.createdAt;
    document.modifiedAt = record.modifiedAt;
    document.chunks.reserve(chunks.size());
    for (const ChunkRecord& chunk : chunks)
        document.chunks.push_back({chunk.index.toString(), chunk.embedding.floats()});
    return document;
}

bool UploadService::mayFlush() const
{
    return !isUploading_ && !buffer_.isEmpty() && !(backoffUntil_ && *backoffUntil_ > scheduler_.now());
}

QCoro::Task<void> UploadService::handleFileProcessed(Notification notification)
{
    if (!value<bool>(notification.userInfo, keys::success).value_or(false))
        co_return;
    const auto record = value<FileRecord>(notification.userInfo, keys::fileRecord);
    // A record already uploaded is content indexed before, under new dates: nothing to send.
    if (!record || record->uploadedAt)
        co_return;
    buffer_.insert(record->path);
    if (buffer_.size() >= uploadThreshold)
        co_await flushIfNeeded();
}

QCoro::Task<void> UploadService::flushIfNeeded()
{
    if (mayFlush() && buffer_.size() >= uploadThreshold)
        co_await flushHere();
}

QCoro::Task<void> UploadService::tick()
{
    if (mayFlush())
        co_await flushHere();
}

void UploadService::drop(const QString& path)
{
    buffer_.remove(path);
    retryCounts_.remove(path);
}

QCoro::Task<void> UploadService::flushHere()
{
    if (!mayFlush())
        co_return;
    isUploading_ = true;

    QStringList batch;
    for (auto it = buffer_.cbegin(); it != buffer_.cend() && batch.size() < maxBatchSize; ++it)
        batch.append(*it);

    std::vector<Document> documents;
    QHash<QString, QString> sentHashes;
    for (const QString& path : std::as_const(batch)) {
        std::optional<FileRecord> record;
        std::vector<ChunkRecord> chunks;
        bool readable = true;
        try {
            record = co_await database_.getFile(path);
            if (record)
                chunks = co_await database_.getChunks(path);
        } catch (...) {
            // The database may answer later: the path stays.
            readable = false;
        }
        if (!readable)
            continue;
        // Deleted, or re-indexed into nothing: there is nothing to send, now or later. A file
        // gone from disk is never sent, whatever its record says (the processing side removes
        // the record).
        if (!record || chunks.empty() || isGoneFromDisk(path)) {
            drop(path);
            continue;
        }
        sentHashes.insert(path, record->hash);
        documents.push_back(makeDocument(*record, chunks));
    }
    if (documents.empty()) {
        isUploading_ = false;
        co_return;
    }

    std::optional<API::UploadEmbeddingsResult> answer;
    try {
        answer = co_await uploader_(std::move(documents));
    } catch (...) {
        answer.reset();
    }
    if (!answer) {
        backoffUntil_ = scheduler_.now() + backoffInterval;
        isUploading_ = false;
        co_return;
    }
    backoffUntil_.reset();

    for (const auto& item : answer->fulfilled) {
        bool marked = true;
        try {
            const QString hash = sentHashes.value(item.filePath, item.fileHash);
            marked = co_await database_.markUploaded(item.filePath, hash);
        } catch (...) {
            // Not marked: uploaded again after the next start.
        }
        // A file indexed again while its old content was on its way keeps its place, so
        // that the new content is sent too (or dropped at the next flush if it is gone).
        if (marked)
            buffer_.remove(item.filePath);
        retryCounts_.remove(item.filePath);
    }
    for (const auto& item : answer->rejected) {
        const int retries = retryCounts_.value(item.filePath, 0);
        if (retries >= maxRejectedRetries)
            drop(item.filePath);
        else
            retryCounts_.insert(item.filePath, retries + 1);
    }
    notifications_.post(names::uploadCompleted, {{keys::fulfilled, QVariant::fromValue(UploadVerdicts(answer->fulfilled))},
                                                 {keys::rejected, QVariant::fromValue(UploadVerdicts(answer->rejected))}});
    isUploading_ = false;
}

QCoro::Task<void> UploadService::loadPendingUploads()
{
    std::vector<FileRecord> pending;
    try {
        pending = co_await database_.pendingUploads();
    } catch (...) {
        co_return;
    }
    if (pending.empty())
        co_return;
    for (const FileRecord& record : pending)
        buffer_.insert(record.path);
    co_await flushIfNeeded();
}

} // namespace vx
