#include "documents/database/DocumentDatabase.h"

#include "core/config/Constants.h"
#include "documents/database/sqlite/SQLite.h"
#include "core/runtime/Log.h"

#include <QDir>
#include <QFile>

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

const QString fileColumns = QStringLiteral(
    R"("path", "hash", "uti", "size", "created_at", "modified_at", "indexed_at", "uploaded_at")");
const QString chunkColumns = QStringLiteral(
    R"("file_path", "index_value", "index_type", "file_hash", "text", "embedding")");

// Rows per multi-row insert: a file has at most 50 chunks, so one statement holds them all;
// anything longer is split, inside the same transaction.
constexpr int chunkRowsPerInsert = 500;

constexpr int busyTimeoutMilliseconds = 5000;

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

} // namespace

// The connection and the statements; lives on the database's actor.
class DocumentDatabase::Store {
public:
    Store(QString path, Scheduler& scheduler) : path_(std::move(path)), scheduler_(scheduler) {}

    Connection& db()
    {
        if (!connection_)
            connection_ = connect();
        return *connection_;
    }

    void saveFile(const FileRecord& record, const std::vector<ChunkRecord>& chunks)
    {
        Connection& connection = db();
        sqlite::Transaction transaction(connection);
        {
            auto insert = connection.statement(
                QStringLiteral(R"(INSERT OR REPLACE INTO "files" ()") + fileColumns + QStringLiteral(") VALUES ")
                + sqlite::placeholderGroups(1, 8));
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
        for (size_t first = 0; first < chunks.size(); first += chunkRowsPerInsert) {
            const int rows = int(std::min<size_t>(chunkRowsPerInsert, chunks.size() - first));
            auto insert = connection.statement(QStringLiteral(R"(INSERT INTO "chunks" ()") + chunkColumns
                                               + QStringLiteral(") VALUES ") + sqlite::placeholderGroups(rows, 6));
            for (int row = 0; row < rows; ++row) {
                const ChunkRecord& chunk = chunks[first + size_t(row)];
                const int base = row * 6;
                insert->bind(base + 1, record.path)
                    .bind(base + 2, std::int64_t(chunk.index.value))
                    .bind(base + 3, rawValue(chunk.index.type))
                    .bind(base + 4, record.hash)
                    .bind(base + 5, chunk.text)
                    .bindBlob(base + 6, chunk.embedding.bytes());
            }
            insert->execute();
        }
        transaction.commit();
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
        auto select = db().statement(QStringLiteral("SELECT ") + fileColumns
                                     + QStringLiteral(R"( FROM "files" WHERE "uploaded_at" IS NULL LIMIT %1)")
                                           .arg(pendingUploadsLimit));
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
        auto update = connection.statement(
            QStringLiteral(R"(UPDATE "files" SET "uploaded_at" = ? WHERE "path" = ? AND "hash" = ?)"));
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
        {
            // Reads every page once: a damaged file is found now, not in the middle of a save.
            auto check = connection->statement(QStringLiteral("PRAGMA quick_check"));
            if (!check->step() || check->text(0) != u"ok")
                throw DamagedDatabase{};
        }
        connection->execute("PRAGMA journal_mode = WAL");
        connection->execute("PRAGMA synchronous = NORMAL");
        // A file's save writes a few hundred kilobytes; checkpointing every 32 MiB of log
        // rather than every 4 MiB keeps the flushes to disk few, and the log is cut back to
        // that size after each.
        connection->execute("PRAGMA wal_autocheckpoint = 8192");
        connection->execute("PRAGMA journal_size_limit = 33554432");
        connection->execute("PRAGMA foreign_keys = ON");
        connection->execute(schema);
        return connection;
    }

    void moveDamagedFileAside()
    {
        log::warning("DocumentDatabase", QStringLiteral("the document index failed its integrity check; it is set aside and rebuilt"));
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
    std::unique_ptr<Connection> connection_;
};

DocumentDatabase& DocumentDatabase::shared()
{
    // Open until the process ends.
    static auto* database = new DocumentDatabase(QDir(appDataDirectory()).filePath(QStringLiteral("documents.sqlite3")));
    return *database;
}

DocumentDatabase::DocumentDatabase(QString path, Scheduler& scheduler)
    : path_(std::move(path)), scheduler_(scheduler), store_(std::make_unique<Store>(path_, scheduler_)),
      actor_(QStringLiteral("com.vextaro.Vextaro.documentDatabase"))
{
}

DocumentDatabase::~DocumentDatabase()
{
    actor_.runBlocking([this] { store_.reset(); });
}

QCoro::Task<void> DocumentDatabase::saveFile(FileRecord record, std::vector<ChunkRecord> chunks)
{
    return actor_.run([this, record = std::move(record), chunks = std::move(chunks)] { store_->saveFile(record, chunks); });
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
