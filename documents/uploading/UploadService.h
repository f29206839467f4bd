#pragma once

#include "api/uploads/UploadEmbeddings.h"
#include "core/notifications/NotificationCenter.h"
#include "core/runtime/Actor.h"
#include "core/runtime/Timer.h"
#include "documents/pipeline/TaskTracker.h"
#include "documents/records/DocumentRecords.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vx {

class DocumentDatabase;

// The exit of the document pipeline: buffers the paths of stored files (announced by
// "documents.fileProcessed", and those never uploaded, read once at start) and sends their
// chunk embeddings to the server, at most 20 files per call: as soon as 20 wait, and
// otherwise every 60 seconds. Accepted files are marked uploaded, but only for the content
// that was sent; a rejected file is sent once more, then dropped until the next start; a
// failed call holds every upload back for 60 seconds. A path whose record or chunks are gone
// is dropped. An actor; create and destroy on the GUI thread.
class UploadService {
public:
    static constexpr int maxBatchSize = 20;
    static constexpr int uploadThreshold = 20;
    static constexpr int maxRejectedRetries = 1;
    static constexpr Milliseconds uploadInterval{60'000};
    static constexpr Milliseconds backoffInterval{60'000};

    using Uploader =
        std::function<QCoro::Task<API::UploadEmbeddingsResult>(std::vector<Components::Schemas::Document> documents)>;

    // The application's, on the shared database and the server API.
    static UploadService& shared();

    // Starts observing, starts the timer, and loads the pending uploads in the background.
    explicit UploadService(DocumentDatabase& database, NotificationCenter& notifications = NotificationCenter::shared(),
                           Scheduler& scheduler = systemScheduler(), Uploader uploader = API::uploadEmbeddings);
    ~UploadService();
    UploadService(const UploadService&) = delete;
    UploadService& operator=(const UploadService&) = delete;

    // The paths waiting for upload.
    QCoro::Task<QSet<QString>> buffer();
    // Whether a batch is on its way.
    QCoro::Task<bool> isUploading();
    // Sends one batch unless one is on its way, nothing waits, or the back-off runs.
    QCoro::Task<void> flush();

    // One file's upload form: its record's fields and its chunks in the order given.
    static Components::Schemas::Document makeDocument(const FileRecord& record, const std::vector<ChunkRecord>& chunks);

private:
    // On the actor.
    QCoro::Task<void> handleFileProcessed(Notification notification);
    QCoro::Task<void> flushIfNeeded();
    QCoro::Task<void> flushHere();
    QCoro::Task<void> tick();
    QCoro::Task<void> loadPendingUploads();
    bool mayFlush() const;
    void drop(const QString& path);

    DocumentDatabase& database_;
    NotificationCenter& notifications_;
    Scheduler& scheduler_;
    const Uploader uploader_;

    // Touched only on actor_.
    QSet<QString> buffer_;
    bool isUploading_ = false;
    QHash<QString, int> retryCounts_;
    std::optional<TimePoint> backoffUntil_;

    ScopedTimer timer_; // GUI thread
    Subscription subscription_;
    TaskTracker tasks_{"UploadService"};
    Actor actor_;
};

} // namespace vx
