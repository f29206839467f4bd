#include "documents/database/DocumentDatabase.h"

#include "core/config/Constants.h"
#include "core/runtime/Scheduler.h"
#include "documents/database/sqlite/SQLite.h"
#include "core/runtime/Log.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <chrono>

namespace vx {

using sqlite::Connection;
using sqlite::SQLiteError;

namespace databaseDates {

QString format(TimePoint date)
{
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(date);
    const auto day = floor<days>(milliseconds);
    const year_month_day ymd{day};
    const hh_mm_ss time{milliseconds - day};
    return QString::asprintf("%04d-%02u-%02uT%02d:%02d:%02d.%03d", int(ymd.year()), unsigned(ymd.month()),
                             unsigned(ymd.day()), int(time.hours().count()), int(time.minutes().count()),
                             int(time.seconds().count()), int(time.subseconds().count()));
}

std::optional<TimePoint> parse(QStringView text)
{
    using namespace std::chrono;
    // yyyy-MM-ddTHH:mm:ss.SSS
    static constexpr char pattern[] = "dddd-dd-ddTdd:dd:dd.ddd";
    if (text.size() != qsizetype(sizeof pattern - 1))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (pattern[i] == 'd' ? (c < u'0' || c > u'9') : c != QLatin1Char(pattern[i]))
            return std::nullopt;
    }
    auto number = [&](qsizetype from, qsizetype length) { return text.sliced(from, length).toInt(); };
    const year_month_day ymd{year{number(0, 4)}, month{unsigned(number(5, 2))}, day{unsigned(number(8, 2))}};
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const auto point = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} + milliseconds{number(20, 3)};
    return time_point_cast<TimePoint::duration>(point);
}

} // namespace databaseDates

UnreadableRowError::UnreadableRowError(const QString& table)
    : Error(QStringLiteral("A stored row of \"%1\" cannot be read").arg(table))
{
}

namespace {

const char* const schema = R"sql(
CREATE TABLE IF NOT EXISTS "files" ("path" TEXT PRIMARY KEY NOT NULL, "hash" TEXT NOT NULL, "uti" TEXT NOT NULL, "size" INTEGER NOT NULL, "created_at" TEXT NOT NULL, "modified_at" TEXT NOT NULL, "indexed_at" TEXT NOT NULL, "uploaded_at" TEXT);
CREATE INDEX IF NOT EXISTS "index_files_on_uploaded_at" ON "files"("uploaded_at");
CREATE TABLE IF NOT EXISTS "chunks" ("file_path" TEXT NOT NULL, "index_value" INTEGER NOT NULL, "index_type" TEXT NOT NULL, "file_hash" TEXT NOT NULL, "text" TEXT NOT NULL, "embedding" BLOB NOT NULL, PRIMARY KEY ("file_path", "index_value"), FOREIGN KEY ("file_path") REFERENCES "files"("path") ON DELETE CASCADE);
)sql";

const QString fileColumns =
    QStringLiteral(R"("path", "hash", "uti", "size", "created_at", "modified_at", "indexed_at", "uploaded_at")");
const QString chunkColumns = QStringLiteral(R"("file_path", "index_value", "index_type", "file_hash", "text", "embedding")");

// Rows per multi-row insert: a file has at most 50 chunks, so one statement holds them all;
// anything longer is split, inside the same transaction.
constexpr int chunkRowsPerInsert = 500;

constexpr int busyTimeoutMilliseconds = 5000;

// A new index gets pages of 16 KiB: a chunk row (4 KiB of embedding and its text) then fits one
// page instead of spilling into overflow pages, and the log and the file take a quarter of the
// writes. An existing file keeps its pages.
constexpr int pageSize = 16384;

// The write-ahead log is copied back into the file in the background once it holds this much.
// The log starts again from its head only when a copy has caught up between two commits; if a
// long run of saves keeps that from happening until the log reaches the limit, the writer waits
// for the copy and completes it.
constexpr std::int64_t checkpointBytes = 32 * 1024 * 1024;
constexpr std::int64_t writerCheckpointBytes = 4 * checkpointBytes;

// Pages of the tables' upper levels stay in memory between saves.
constexpr int cacheKibibytes = 32 * 1024;

FileRecord fileRecord(const sqlite::Statement& row)
{
    for (int column = 0; column < 7; ++column) {
        if (row.isNull(column))
            throw UnreadableRowError(QStringLiteral("files"));
    }
    FileRecord record;
    record.path = row.text(0);
    record.hash = row.text(1);
    record.uti = row.text(2);
    record.size = row.integer(3);
    const auto createdAt = databaseDates::parse(row.text(4));
    const auto modifiedAt = databaseDates::parse(row.text(5));
    const auto indexedAt = databaseDates::parse(row.text(6));
    if (!createdAt || !modifiedAt || !indexedAt)
        throw UnreadableRowError(QStringLiteral("files"));
    record.createdAt = *createdAt;
    record.modifiedAt = *modifiedAt;
    record.indexedAt = *indexedAt;
    if (!row.isNull(7)) {
        record.uploadedAt = databaseDates::parse(row.text(7));
        if (!record.uploadedAt)
            throw UnreadableRowError(QStringLiteral("files"));
    }
    return record;
}

ChunkRecord chunkRecord(const sqlite::Statement& row)
{
    for (int column = 0; column < 6; ++column) {
        if (row.isNull(column))
            throw UnreadableRowError(QStringLiteral("chunks"));
    }
    ChunkRecord record;
    record.filePath = row.text(0);
    record.index.value = row.integer(1);
    record.index.type = row.text(2) == u"page" ? ChunkIndexType::page : ChunkIndexType::chunk;
    record.fileHash = row.text(3);
    record.text = row.text(4);
    record.embedding = ChunkEmbedding::fromData(row.blob(5));
    return record;
}

// Copies the write-ahead log back into the database file on a thread and connection of its
// own, so that a save never waits for the file's writes and flushes to disk: the writer's
// commits only append to the log. A passive checkpoint takes no lock the writer needs; once it
// has copied the whole log, the writer's next transaction starts the log again from its head.
class Checkpointer {
public:
    explicit Checkpointer(QString path)
        : path_(std::move(path))
        , actor_(QStringLiteral("com.vextaro.Vextaro.documentDatabase.checkpoint"))
    {
    }

    // On the writer's connection, from the writer's thread: waits for a background copy in
    // progress, then copies what is left and waits for readers, so that the writer's next
    // transaction starts the log again.
    void completeWith(sqlite3* writer)
    {
        std::lock_guard lock(running_);
        sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    }

    // From the writer's thread: at most one checkpoint waits at a time.
    void request()
    {
        if (!requested_.exchange(true))
            actor_.post([this] {
                requested_ = false;
                run();
            });
    }

private:
    void run()
    {
        std::lock_guard lock(running_);
        try {
            if (!connection_) {
                connection_ = std::make_unique<Connection>(path_);
                // Flushes the log before copying it, and the file after, as the writer would.
                connection_->execute("PRAGMA synchronous = NORMAL");
            }
            const int result =
                sqlite3_wal_checkpoint_v2(connection_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            if (result != SQLITE_OK && result != SQLITE_BUSY)
                connection_->fail(result);
        } catch (const SQLiteError& error) {
            // The writer copies the log itself when it grows too long; nothing is lost.
            log::warning("DocumentDatabase", QStringLiteral("a background checkpoint failed (%1)").arg(error.code()));
            connection_.reset();
        }
    }

    QString path_;
    std::atomic<bool> requested_{false};
    std::mutex running_;                     // held while a checkpoint runs
    std::unique_ptr<Connection> connection_; // used only on actor_, which stops first
    Actor actor_;
};

} // namespace

// A save waiting for the database's actor, and how it went.
struct DocumentDatabase::PendingSave {
    FileRecord record;
    std::vector<ChunkRecord> chunks;
    std::exception_ptr error;
};

// The connection and the statements; lives on the database's actor.
class DocumentDatabase::Store {
public:
    Store(QString path, Scheduler& scheduler) : path_(std::move(path)), scheduler_(scheduler) {}
    ~Store()
    {
        // No checkpoint runs once the writer's connection closes (which copies the log itself).
        checkpointer_.reset();
    }

    Connection& db()
    {
        if (!connection_)
            connection_ = connect();
        return *connection_;
    }

    // Saves queued at the same moment share one transaction, and every save has committed (or
    // failed) when this returns. Each file is stored whole or not at all: when every file goes
    // in, the transaction alone sees to that; when one fails, the transaction is rolled back and
    // run again with a savepoint per file, so that only that file fails. Savepoints are kept for
    // that case because SQLite keeps a second copy of every page changed inside one.
    void saveFiles(const std::vector<std::shared_ptr<PendingSave>>& saves)
    {
        if (saves.empty())
            return;
        try {
            Connection& connection = db();
            {
                sqlite::Transaction transaction(connection);
                bool inserted = true;
                for (const auto& save : saves) {
                    try {
                        insertFile(connection, save->record, save->chunks);
                    } catch (...) {
                        if (saves.size() == 1)
                            throw;
                        inserted = false;
                        break;
                    }
                }
                if (inserted) {
                    transaction.commit();
                    return;
                }
            }
            sqlite::Transaction transaction(connection);
            for (const auto& save : saves) {
                connection.execute(R"(SAVEPOINT "file")");
                try {
                    insertFile(connection, save->record, save->chunks);
                    connection.execute(R"(RELEASE "file")");
                } catch (...) {
                    save->error = std::current_exception();
                    connection.execute(R"(ROLLBACK TO "file")");
                    connection.execute(R"(RELEASE "file")");
                }
            }
            transaction.commit();
        } catch (...) {
            // Nothing of this transaction is stored (or the database did not open): every save
            // in it has failed.
            for (const auto& save : saves)
                if (!save->error)
                    save->error = std::current_exception();
        }
    }

    void deleteFile(const QString& path)
    {
        auto remove = db().statement(QStringLiteral(R"(DELETE FROM "files" WHERE "path" = ?)"));
        remove->bind(1, path).execute();
    }

    std::optional<FileRecord> getFile(const QString& path)
    {
        auto select = db().statement(QStringLiteral("SELECT ") + fileColumns
                                     + QStringLiteral(R"( FROM "files" WHERE "path" = ? LIMIT 1)"));
        select->bind(1, path);
        if (!select->step())
            return std::nullopt;
        return fileRecord(*select);
    }

    std::vector<ChunkRecord> getChunks(const QString& path)
    {
        auto select = db().statement(QStringLiteral("SELECT ") + chunkColumns
                                     + QStringLiteral(R"( FROM "chunks" WHERE "file_path" = ?)"));
        select->bind(1, path);
        std::vector<ChunkRecord> chunks;
        qint64 unreadable = 0;
        while (select->step()) {
            try {
                chunks.push_back(chunkRecord(*select));
            } catch (const UnreadableRowError&) {
                ++unreadable;
            }
        }
        if (unreadable)
            log::warning("DocumentDatabase", QStringLiteral("skipped %1 unreadable chunk rows").arg(unreadable));
        return chunks;
    }

    std::vector<FileRecord> pendingUploads()
    {
        auto select = db().statement(
            QStringLiteral("SELECT ") + fileColumns
            + QStringLiteral(R"( FROM "files" WHERE "uploaded_at" IS NULL LIMIT %1)").arg(pendingUploadsLimit));
        std::vector<FileRecord> files;
        qint64 unreadable = 0;
        while (select->step()) {
            try {
                files.push_back(fileRecord(*select));
            } catch (const UnreadableRowError&) {
                ++unreadable;
            }
        }
        if (unreadable)
            log::warning("DocumentDatabase", QStringLiteral("skipped %1 unreadable file rows").arg(unreadable));
        return files;
    }

    void markUploaded(const QString& path)
    {
        auto update = db().statement(QStringLiteral(R"(UPDATE "files" SET "uploaded_at" = ? WHERE "path" = ?)"));
        update->bind(1, databaseDates::format(scheduler_.now())).bind(2, path).execute();
    }

    bool markUploaded(const QString& path, const QString& hash)
    {
        Connection& connection = db();
        auto update =
            connection.statement(QStringLiteral(R"(UPDATE "files" SET "uploaded_at" = ? WHERE "path" = ? AND "hash" = ?)"));
        update->bind(1, databaseDates::format(scheduler_.now())).bind(2, path).bind(3, hash).execute();
        return connection.changes() > 0;
    }

    qint64 fileCount()
    {
        auto count = db().statement(QStringLiteral(R"(SELECT count(*) FROM "files")"));
        return count->step() ? qint64(count->integer(0)) : 0;
    }

    std::optional<FileRecord> refreshFile(const FileRecord& record)
    {
        Connection& connection = db();
        auto update = connection.statement(QStringLiteral(
            R"(UPDATE "files" SET "uti" = ?, "size" = ?, "created_at" = ?, "modified_at" = ? WHERE "path" = ? AND "hash" = ?)"));
        update->bind(1, record.uti)
            .bind(2, std::int64_t(record.size))
            .bind(3, databaseDates::format(record.createdAt))
            .bind(4, databaseDates::format(record.modifiedAt))
            .bind(5, record.path)
            .bind(6, record.hash)
            .execute();
        if (connection.changes() == 0)
            return std::nullopt;
        return getFile(record.path);
    }

    QStringList filePaths()
    {
        auto select = db().statement(QStringLiteral(R"(SELECT "path" FROM "files")"));
        QStringList paths;
        while (select->step())
            paths.append(select->text(0));
        return paths;
    }

private:
    void insertFile(Connection& connection, const FileRecord& record, const std::vector<ChunkRecord>& chunks)
    {
        {
            auto insert = connection.statement(QStringLiteral(R"(INSERT OR REPLACE INTO "files" ()") + fileColumns
                                               + QStringLiteral(") VALUES ") + sqlite::placeholderGroups(1, 8));
            insert->bind(1, record.path)
                .bind(2, record.hash)
                .bind(3, record.uti)
                .bind(4, std::int64_t(record.size))
                .bind(5, databaseDates::format(record.createdAt))
                .bind(6, databaseDates::format(record.modifiedAt))
                .bind(7, databaseDates::format(record.indexedAt));
            if (record.uploadedAt)
                insert->bind(8, databaseDates::format(*record.uploadedAt));
            else
                insert->bindNull(8);
            insert->execute();
        }
        if (chunks.empty()) {
            // A multi-row insert without rows is an insert of default values, which the
            // NOT NULL columns refuse: the save fails as a whole.
            connection.statement(QStringLiteral(R"(INSERT INTO "chunks" DEFAULT VALUES)"))->execute();
        }
        // The file's path and hash are bound once for all its rows; texts and embeddings are
        // bound where they are, so they must outlive the statement's use (declared first).
        const QByteArray path = record.path.toUtf8();
        const QByteArray hash = record.hash.toUtf8();
        std::vector<QByteArray> values;
        for (size_t first = 0; first < chunks.size(); first += chunkRowsPerInsert) {
            const int rows = int(std::min<size_t>(chunkRowsPerInsert, chunks.size() - first));
            values.clear();
            values.reserve(size_t(rows) * 2);
            auto insert = connection.statement(chunkInsert(rows));
            insert->bindUtf8InPlace(1, path).bindUtf8InPlace(2, hash);
            for (int row = 0; row < rows; ++row) {
                const ChunkRecord& chunk = chunks[first + size_t(row)];
                const int base = 2 + row * 4;
                values.push_back(chunk.text.toUtf8());
                values.push_back(chunk.embedding.bytes());
                insert->bind(base + 1, std::int64_t(chunk.index.value))
                    .bind(base + 2, rawValue(chunk.index.type))
                    .bindUtf8InPlace(base + 3, values[values.size() - 2])
                    .bindBlobInPlace(base + 4, values.back());
            }
            insert->execute();
        }
    }

    // The multi-row insert of `rows` chunks: "file_path" and "file_hash" are ?1 and ?2 in every
    // row. The texts are made once per row count.
    const QString& chunkInsert(int rows)
    {
        if (chunkInserts_.size() <= size_t(rows))
            chunkInserts_.resize(size_t(rows) + 1);
        QString& sql = chunkInserts_[size_t(rows)];
        if (sql.isEmpty())
            sql = QStringLiteral(R"(INSERT INTO "chunks" ()") + chunkColumns + QStringLiteral(") VALUES ")
                  + sqlite::placeholderGroups(rows, 6, {0, 3});
        return sql;
    }

    std::unique_ptr<Connection> connect()
    {
        try {
            return openChecked();
        } catch (const SQLiteError& error) {
            if (!error.isDamage())
                throw;
        } catch (const DamagedDatabase&) {
        }
        moveDamagedFileAside();
        return openChecked();
    }

    struct DamagedDatabase {};

    std::unique_ptr<Connection> openChecked()
    {
        auto connection = std::make_unique<Connection>(path_);
        connection->setBusyTimeout(busyTimeoutMilliseconds);
        connection->execute(("PRAGMA page_size = " + std::to_string(pageSize)).c_str());
        {
            // Reads every page once: a damaged file is found now, not in the middle of a save.
            auto check = connection->statement(QStringLiteral("PRAGMA quick_check"));
            if (!check->step() || check->text(0) != u"ok")
                throw DamagedDatabase{};
        }
        connection->execute("PRAGMA journal_mode = WAL");
        connection->execute("PRAGMA synchronous = NORMAL");
        // Commits append to the log; the checkpointer copies it back (above). The log keeps its
        // length when it starts again, so its pages are overwritten rather than freed and taken
        // anew, unless a long run of saves made it longer than the writer's limit.
        connection->execute("PRAGMA wal_autocheckpoint = 0");
        connection->execute(("PRAGMA journal_size_limit = " + std::to_string(writerCheckpointBytes)).c_str());
        connection->execute(("PRAGMA cache_size = -" + std::to_string(cacheKibibytes)).c_str());
        // The copies of changed pages a statement keeps until it ends stay in memory rather
        // than in a temporary file.
        connection->execute("PRAGMA temp_store = MEMORY");
        connection->execute("PRAGMA foreign_keys = ON");
        connection->execute(schema);
        {
            auto size = connection->statement(QStringLiteral("PRAGMA page_size"));
            logPageBytes_ = size->step() ? std::max<std::int64_t>(size->integer(0), 512) : 4096;
        }
        if (!checkpointer_)
            checkpointer_ = std::make_unique<Checkpointer>(path_);
        sqlite3_wal_hook(connection->handle(), &Store::committed, this);
        return connection;
    }

    // After each commit, with the frames now in the log.
    static int committed(void* context, sqlite3* db, const char*, int frames)
    {
        auto* store = static_cast<Store*>(context);
        const std::int64_t bytes = std::int64_t(frames) * store->logPageBytes_;
        if (bytes < store->requestedAtBytes_)
            store->requestedAtBytes_ = 0; // the log started again from its head
        if (bytes >= writerCheckpointBytes) {
            store->checkpointer_->completeWith(db);
            store->requestedAtBytes_ = 0;
        } else if (bytes >= store->requestedAtBytes_ + checkpointBytes) {
            // Once per stretch of new log, not after every commit: each copy flushes the log
            // and the file to disk.
            store->checkpointer_->request();
            store->requestedAtBytes_ = bytes;
        }
        return SQLITE_OK;
    }

    void moveDamagedFileAside()
    {
        log::warning("DocumentDatabase",
                     QStringLiteral("the document index failed its integrity check; it is set aside and rebuilt"));
        const QString aside = path_ + QStringLiteral(".damaged");
        for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
            QFile::remove(aside + suffix);
            if (QFile::exists(path_ + suffix))
                QFile::rename(path_ + suffix, aside + suffix);
        }
        QFile::remove(path_ + QStringLiteral("-shm"));
    }

    QString path_;
    Scheduler& scheduler_;
    std::int64_t logPageBytes_ = 4096;
    std::int64_t requestedAtBytes_ = 0; // the log's length at the latest background copy asked for
    std::vector<QString> chunkInserts_;
    std::unique_ptr<Checkpointer> checkpointer_;
    std::unique_ptr<Connection> connection_;
};

DocumentDatabase& DocumentDatabase::shared()
{
    // Open until the process ends.
    static auto* database = new DocumentDatabase(QDir(appDataDirectory()).filePath(QStringLiteral("documents.sqlite3")));
    return *database;
}

DocumentDatabase::DocumentDatabase(QString path, Scheduler& scheduler)
    : path_(std::move(path))
    , scheduler_(scheduler)
    , store_(std::make_unique<Store>(path_, scheduler_))
    , actor_(QStringLiteral("com.vextaro.Vextaro.documentDatabase"))
{
}

DocumentDatabase::~DocumentDatabase()
{
    actor_.runBlocking([this] { store_.reset(); });
}

QCoro::Task<void> DocumentDatabase::saveFile(FileRecord record, std::vector<ChunkRecord> chunks)
{
    auto save = std::make_shared<PendingSave>(PendingSave{std::move(record), std::move(chunks), nullptr});
    {
        std::lock_guard lock(queuedMutex_);
        queued_.push_back(save);
    }
    // The first job to run takes every save queued by then; later ones find theirs done.
    auto work = [this] {
        std::vector<std::shared_ptr<PendingSave>> saves;
        {
            std::lock_guard lock(queuedMutex_);
            saves.swap(queued_);
        }
        store_->saveFiles(saves);
    };
    co_await actor_.run(std::move(work));
    if (save->error)
        std::rethrow_exception(save->error);
}

QCoro::Task<void> DocumentDatabase::deleteFile(QString path)
{
    return actor_.run([this, path = std::move(path)] { store_->deleteFile(path); });
}

QCoro::Task<std::optional<FileRecord>> DocumentDatabase::getFile(QString path)
{
    return actor_.run([this, path = std::move(path)] { return store_->getFile(path); });
}

QCoro::Task<std::vector<ChunkRecord>> DocumentDatabase::getChunks(QString path)
{
    return actor_.run([this, path = std::move(path)] { return store_->getChunks(path); });
}

QCoro::Task<std::vector<FileRecord>> DocumentDatabase::pendingUploads()
{
    return actor_.run([this] { return store_->pendingUploads(); });
}

QCoro::Task<void> DocumentDatabase::markUploaded(QString path)
{
    return actor_.run([this, path = std::move(path)] { store_->markUploaded(path); });
}

QCoro::Task<bool> DocumentDatabase::markUploaded(QString path, QString hash)
{
    return actor_.run([this, path = std::move(path), hash = std::move(hash)] { return store_->markUploaded(path, hash); });
}

QCoro::Task<qint64> DocumentDatabase::fileCount()
{
    return actor_.run([this] { return store_->fileCount(); });
}

QCoro::Task<std::optional<FileRecord>> DocumentDatabase::refreshFile(FileRecord record)
{
    return actor_.run([this, record = std::move(record)] { return store_->refreshFile(record); });
}

QCoro::Task<QStringList> DocumentDatabase::filePaths()
{
    return actor_.run([this] { return store_->filePaths(); });
}

} // namespace vx
