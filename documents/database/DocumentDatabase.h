#pragma once

#include "documents/records/DocumentRecords.h"
#include "core/runtime/Actor.h"
#include "core/runtime/Error.h"
#include "core/runtime/Timer.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vx {

// A stored row that cannot be read back (a NULL or a value of another type where the schema
// has none, a date in another form). Rows this program writes never are.
class UnreadableRowError : public Error {
public:
    explicit UnreadableRowError(const QString& table);
};

// The local store of the document index: "documents.sqlite3" with the tables "files" and
// "chunks". An actor: every operation runs on its own thread, one at a time, and may be
// awaited from the GUI thread or any other actor. Failures are the SQLite error of the
// statement that failed (sqlite::SQLiteError) or of the opening.
//
// The connection opens at the first operation (write-ahead log, synchronous=NORMAL, a busy
// timeout, foreign keys on); a file that fails its integrity check then is moved aside to
// "documents.sqlite3.damaged" and the index starts again empty. The log is copied back into
// the file by a second connection on a thread of its own, so saves do not wait for it.
class DocumentDatabase {
public:
    static constexpr int pendingUploadsLimit = 10'000;

    // The one instance, on "documents.sqlite3" in the application data folder.
    static DocumentDatabase& shared();

    // `now` comes from `scheduler` (the time a file is marked uploaded).
    explicit DocumentDatabase(QString path, Scheduler& scheduler = systemScheduler());
    ~DocumentDatabase();
    DocumentDatabase(const DocumentDatabase&) = delete;
    DocumentDatabase& operator=(const DocumentDatabase&) = delete;

    const QString& path() const { return path_; }

    // Replaces the file's row and all its chunks, atomically; the chunks are stored under the
    // record's path and hash. Nothing changes when it fails (an empty chunk list fails). Saves
    // that wait for the actor at the same moment are committed together, each still whole or
    // not at all; a save has committed when it returns.
    QCoro::Task<void> saveFile(FileRecord record, std::vector<ChunkRecord> chunks);
    // Removes the file and its chunks; a path not stored is no failure.
    QCoro::Task<void> deleteFile(QString path);
    QCoro::Task<std::optional<FileRecord>> getFile(QString path);
    // The file's chunks in SQLite's order, embeddings in their byte form.
    QCoro::Task<std::vector<ChunkRecord>> getChunks(QString path);
    // Up to 10,000 files whose embeddings were not uploaded yet.
    QCoro::Task<std::vector<FileRecord>> pendingUploads();
    // Sets the file's upload time to now; a path not stored is no failure.
    QCoro::Task<void> markUploaded(QString path);
    // The same, only while the stored file still has this hash (the content that was sent);
    // whether a row was marked.
    QCoro::Task<bool> markUploaded(QString path, QString hash);
    QCoro::Task<qint64> fileCount();
    // The same content under new metadata: the stored file's type, size and dates become the
    // record's, only while its stored hash is the record's (its chunks and upload time stay).
    // The updated record, or nothing when no row matched.
    QCoro::Task<std::optional<FileRecord>> refreshFile(FileRecord record);
    // Every stored path.
    QCoro::Task<QStringList> filePaths();

private:
    class Store;
    struct PendingSave;
    QString path_;
    Scheduler& scheduler_;
    std::unique_ptr<Store> store_; // touched only on actor_
    std::mutex queuedMutex_;
    std::vector<std::shared_ptr<PendingSave>> queued_; // saves not yet taken by the actor
    Actor actor_;
};

namespace databaseDates {
// "yyyy-MM-dd'T'HH:mm:ss.SSS" in UTC; time below the millisecond is dropped.
QString format(TimePoint date);
std::optional<TimePoint> parse(QStringView text);
} // namespace databaseDates

} // namespace vx
