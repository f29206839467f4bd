#include "tests/documents/database/DatabaseSupport.h"

#include "documents/database/DocumentDatabase.h"
#include "documents/database/sqlite/SQLite.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>

#include <sys/stat.h>
#include <cmath>
#include <functional>

using namespace vx;
using namespace vx::test;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace vx::test {

RawDatabase::RawDatabase(const QString& path)
{
    EXPECT_EQ(
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        SQLITE_OK);
    sqlite3_busy_timeout(db_, 5000);
}

RawDatabase::~RawDatabase()
{
    sqlite3_close_v2(db_);
}

QStringList RawDatabase::column(const char* sql) const
{
    QStringList values;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        values.append(text ? QString::fromUtf8(text) : QString());
    }
    sqlite3_finalize(statement);
    return values;
}

qint64 RawDatabase::integer(const char* sql) const
{
    const QStringList values = column(sql);
    return values.isEmpty() ? -1 : values.first().toLongLong();
}

void RawDatabase::execute(const char* sql) const
{
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
}

FileRecord fileRecord(const QString& path, const QString& hash)
{
    FileRecord record;
    record.path = path;
    record.hash = hash;
    record.uti = u"public.plain-text"_qs;
    record.size = 1234;
    record.createdAt = sys_days{2025y / March / 4} + 5h + 6min + 7s + 89ms;
    record.modifiedAt = sys_days{2025y / March / 5} + 12h + 123456us;
    record.indexedAt = sys_days{2025y / March / 6} + 1h;
    return record;
}

std::vector<ChunkRecord> chunkRecords(const QString& path, const QString& hash, int count, ChunkIndexType type)
{
    std::vector<ChunkRecord> chunks;
    for (int i = 0; i < count; ++i) {
        const qint64 value = type == ChunkIndexType::page ? i + 1 : i;
        chunks.push_back({path,
                          hash,
                          {type, value},
                          u"chunk %1 of %2"_qs.arg(i).arg(path),
                          ChunkEmbedding::fromFloats({float(i), -0.0f, 0.5f * float(i)})});
    }
    return chunks;
}

} // namespace vx::test

namespace {

class DocumentDatabaseTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    VirtualScheduler scheduler;
    QString path = folder.filePath(u"documents.sqlite3"_qs);
    std::unique_ptr<DocumentDatabase> database = std::make_unique<DocumentDatabase>(path, scheduler);

    void save(const FileRecord& record, const std::vector<ChunkRecord>& chunks)
    {
        resultOf(database->saveFile(record, chunks));
    }
    std::vector<ChunkRecord> chunksOf(const QString& file) { return resultOf(database->getChunks(file)); }
    void reopen()
    {
        database.reset();
        database = std::make_unique<DocumentDatabase>(path, scheduler);
    }
};

const char* const expectedSchema[] = {
    R"(CREATE TABLE "files" ("path" TEXT PRIMARY KEY NOT NULL, "hash" TEXT NOT NULL, "uti" TEXT NOT NULL, "size" INTEGER NOT NULL, "created_at" TEXT NOT NULL, "modified_at" TEXT NOT NULL, "indexed_at" TEXT NOT NULL, "uploaded_at" TEXT))",
    R"(CREATE INDEX "index_files_on_uploaded_at" ON "files"("uploaded_at"))",
    R"(CREATE TABLE "chunks" ("file_path" TEXT NOT NULL, "index_value" INTEGER NOT NULL, "index_type" TEXT NOT NULL, "file_hash" TEXT NOT NULL, "text" TEXT NOT NULL, "embedding" BLOB NOT NULL, PRIMARY KEY ("file_path", "index_value"), FOREIGN KEY ("file_path") REFERENCES "files"("path") ON DELETE CASCADE))",
};

} // namespace

TEST_F(DocumentDatabaseTest, TheFirstOperationCreatesTheSchemaOnce)
{
    EXPECT_FALSE(QFile::exists(path)) << "opened lazily";
    EXPECT_EQ(resultOf(database->fileCount()), 0);
    ASSERT_TRUE(QFile::exists(path));
    {
        RawDatabase raw(path);
        QStringList expected;
        for (const char* sql : expectedSchema)
            expected.append(QString::fromUtf8(sql));
        EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"), expected);
        EXPECT_EQ(raw.column("PRAGMA journal_mode"), QStringList{u"wal"_qs});
        EXPECT_EQ(raw.integer("PRAGMA page_size"), 16384) << "a chunk row fits one page";
    }
    save(fileRecord(u"/docs/a.txt"_qs, u"h1"_qs), chunkRecords(u"/docs/a.txt"_qs, u"h1"_qs, 2));
    reopen();
    EXPECT_EQ(resultOf(database->fileCount()), 1) << "a second start keeps what is stored";
    RawDatabase raw(path);
    EXPECT_EQ(raw.integer("SELECT count(*) FROM sqlite_master"), 5)
        << "nothing created twice (two tables, the index, two key indexes)";
}

TEST_F(DocumentDatabaseTest, RecordsRoundTripToTheMillisecond)
{
    FileRecord record = fileRecord(u"/docs/Ünïcode name.pdf"_qs, QString(64, u'a'));
    record.uti = u"com.adobe.pdf"_qs;
    record.size = 9'000'000'000;
    save(record, chunkRecords(record.path, record.hash, 3, ChunkIndexType::page));

    const auto read = resultOf(database->getFile(record.path));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->path, record.path);
    EXPECT_EQ(read->hash, record.hash);
    EXPECT_EQ(read->uti, u"com.adobe.pdf");
    EXPECT_EQ(read->size, 9'000'000'000);
    EXPECT_EQ(read->createdAt, record.createdAt);
    EXPECT_EQ(read->modifiedAt, sys_days{2025y / March / 5} + 12h + 123ms) << "12:00:00.123456 reads back as .123";
    EXPECT_EQ(read->indexedAt, record.indexedAt);
    EXPECT_FALSE(read->uploadedAt);
    EXPECT_FALSE(resultOf(database->getFile(u"/docs/other"_qs)));

    RawDatabase raw(path);
    EXPECT_EQ(raw.column("SELECT created_at || '|' || modified_at FROM files"),
              QStringList{u"2025-03-04T05:06:07.089|2025-03-05T12:00:00.123"_qs});

    const auto chunks = chunksOf(record.path);
    ASSERT_EQ(chunks.size(), 3u);
    for (const ChunkRecord& chunk : chunks) {
        EXPECT_EQ(chunk.filePath, record.path);
        EXPECT_EQ(chunk.fileHash, record.hash);
        EXPECT_EQ(chunk.index.type, ChunkIndexType::page);
        EXPECT_TRUE(chunk.embedding.isData());
        const float i = float(chunk.index.value - 1);
        EXPECT_EQ(chunk.text, u"chunk %1 of %2"_qs.arg(chunk.index.value - 1).arg(record.path));
        EXPECT_EQ(chunk.embedding.floats(), (std::vector<float>{i, -0.0f, 0.5f * i}));
        EXPECT_TRUE(std::signbit(chunk.embedding.floats()[1]));
    }
}

TEST_F(DocumentDatabaseTest, SavingAgainReplacesTheFileAndAllItsChunks)
{
    const QString file = u"/docs/report.txt"_qs;
    FileRecord first = fileRecord(file, u"old"_qs);
    first.uploadedAt = sys_days{2025y / April / 1};
    save(first, chunkRecords(file, u"old"_qs, 3));
    save(fileRecord(u"/docs/other.txt"_qs, u"x"_qs), chunkRecords(u"/docs/other.txt"_qs, u"x"_qs, 4));
    EXPECT_TRUE(resultOf(database->getFile(file))->uploadedAt);

    save(fileRecord(file, u"new"_qs), chunkRecords(file, u"new"_qs, 2));
    const auto chunks = chunksOf(file);
    ASSERT_EQ(chunks.size(), 2u);
    for (const auto& chunk : chunks)
        EXPECT_EQ(chunk.fileHash, u"new");
    EXPECT_FALSE(resultOf(database->getFile(file))->uploadedAt) << "a re-processed file is pending again";
    EXPECT_EQ(chunksOf(u"/docs/other.txt"_qs).size(), 4u);
    RawDatabase raw(path);
    EXPECT_EQ(raw.integer("SELECT count(*) FROM chunks"), 6);
}

TEST_F(DocumentDatabaseTest, ChunksAreStoredUnderTheFileRecordsPathAndHash)
{
    save(fileRecord(u"/docs/real.txt"_qs, u"real-hash"_qs), chunkRecords(u"/elsewhere.txt"_qs, u"stale-hash"_qs, 2));
    const auto chunks = chunksOf(u"/docs/real.txt"_qs);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].filePath, u"/docs/real.txt");
    EXPECT_EQ(chunks[0].fileHash, u"real-hash");
    EXPECT_TRUE(chunksOf(u"/elsewhere.txt"_qs).empty());
}

TEST_F(DocumentDatabaseTest, AFailedSaveLeavesTheStoredFileAsItWas)
{
    const QString file = u"/docs/kept.txt"_qs;
    save(fileRecord(file, u"v1"_qs), chunkRecords(file, u"v1"_qs, 3));

    // No chunks: refused by the NOT NULL columns.
    const auto empty = errorAs<sqlite::SQLiteError>(failureOf(database->saveFile(fileRecord(file, u"v2"_qs), {})));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->code(), SQLITE_CONSTRAINT);
    EXPECT_TRUE(empty->localizedDescription().contains(u"NOT NULL"_qs)) << empty->localizedDescription().toStdString();

    // Two chunks with one index value: the second insert row breaks the key.
    auto duplicate = chunkRecords(file, u"v3"_qs, 2);
    duplicate[1].index.value = 0;
    const auto conflict = errorAs<sqlite::SQLiteError>(failureOf(database->saveFile(fileRecord(file, u"v3"_qs), duplicate)));
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->code(), SQLITE_CONSTRAINT);

    EXPECT_EQ(resultOf(database->getFile(file))->hash, u"v1");
    const auto chunks = chunksOf(file);
    EXPECT_EQ(chunks.size(), 3u);
    for (const auto& chunk : chunks)
        EXPECT_EQ(chunk.fileHash, u"v1");
    EXPECT_EQ(resultOf(database->fileCount()), 1) << "and the database still works";
}

TEST_F(DocumentDatabaseTest, SavesWaitingTogetherAreEachWholeAndFailAlone)
{
    // Started together, the saves wait for the database at the same moment and share a commit;
    // the one without chunks fails alone and leaves its stored version as it was.
    const QString kept = u"/docs/kept.txt"_qs;
    save(fileRecord(kept, u"v1"_qs), chunkRecords(kept, u"v1"_qs, 3));
    std::vector<QCoro::Task<void>> saving;
    std::vector<QString> paths;
    for (int i = 0; i < 8; ++i) {
        const QString file = i == 3 ? kept : u"/docs/batch-%1.txt"_qs.arg(i);
        paths.push_back(file);
        saving.push_back(database->saveFile(fileRecord(file, u"v2"_qs),
                                            i == 3 ? std::vector<ChunkRecord>{} : chunkRecords(file, u"v2"_qs, 40 + i)));
    }
    for (int i = 0; i < 8; ++i) {
        const std::exception_ptr failure = failureOf(std::move(saving[size_t(i)]));
        EXPECT_EQ(bool(failure), i == 3) << paths[size_t(i)].toStdString();
    }
    EXPECT_EQ(resultOf(database->getFile(kept))->hash, u"v1");
    EXPECT_EQ(chunksOf(kept).size(), 3u);
    for (int i = 0; i < 8; ++i) {
        if (i != 3) {
            EXPECT_EQ(chunksOf(paths[size_t(i)]).size(), size_t(40 + i));
        }
    }
    RawDatabase raw(path);
    EXPECT_EQ(raw.integer("SELECT count(*) FROM files"), 8) << "committed: another connection sees them";
}

TEST_F(DocumentDatabaseTest, ALongRunOfSavesIsCopiedBackWhileTheLogStaysBounded)
{
    // About 150 MB of chunks: past the size at which the log is copied back in the background,
    // and past the size at which the writer completes the copy itself.
    const std::vector<float> embedding(1024, 0.25f);
    for (int i = 0; i < 720; ++i) {
        const QString file = u"/docs/long/%1.txt"_qs.arg(i);
        std::vector<ChunkRecord> chunks = chunkRecords(file, u"h"_qs, 50);
        for (ChunkRecord& chunk : chunks)
            chunk.embedding = ChunkEmbedding::fromFloats(embedding);
        save(fileRecord(file, u"h"_qs), std::move(chunks));
    }
    const qint64 log = QFileInfo(path + u"-wal"_qs).size();
    const qint64 file = QFileInfo(path).size();
    EXPECT_LE(log, qint64(132) << 20) << "the log never outgrows the writer's limit by more than a save";
    EXPECT_GE(file, qint64(100) << 20) << "the saves reach the database file while it is open";
    EXPECT_EQ(resultOf(database->fileCount()), 720);
}

TEST_F(DocumentDatabaseTest, DeletingCascadesToChunksAndMissingPathsAreNoFailure)
{
    save(fileRecord(u"/docs/a.txt"_qs, u"a"_qs), chunkRecords(u"/docs/a.txt"_qs, u"a"_qs, 5));
    save(fileRecord(u"/docs/b.txt"_qs, u"b"_qs), chunkRecords(u"/docs/b.txt"_qs, u"b"_qs, 2));
    resultOf(database->deleteFile(u"/docs/a.txt"_qs));
    EXPECT_FALSE(resultOf(database->getFile(u"/docs/a.txt"_qs)));
    EXPECT_TRUE(chunksOf(u"/docs/a.txt"_qs).empty());
    EXPECT_EQ(chunksOf(u"/docs/b.txt"_qs).size(), 2u);
    RawDatabase raw(path);
    EXPECT_EQ(raw.integer("SELECT count(*) FROM chunks"), 2);

    EXPECT_NO_THROW(resultOf(database->deleteFile(u"/docs/never.txt"_qs)));
    EXPECT_NO_THROW(resultOf(database->markUploaded(u"/docs/never.txt"_qs)));
    EXPECT_EQ(resultOf(database->fileCount()), 1);
}

TEST_F(DocumentDatabaseTest, MarkingUploadedSetsNowAndLeavesThePendingList)
{
    save(fileRecord(u"/docs/a.txt"_qs, u"a"_qs), chunkRecords(u"/docs/a.txt"_qs, u"a"_qs, 1));
    save(fileRecord(u"/docs/b.txt"_qs, u"b"_qs), chunkRecords(u"/docs/b.txt"_qs, u"b"_qs, 1));
    EXPECT_EQ(resultOf(database->pendingUploads()).size(), 2u);

    scheduler.advance(1234ms);
    resultOf(database->markUploaded(u"/docs/a.txt"_qs));
    const auto uploaded = resultOf(database->getFile(u"/docs/a.txt"_qs));
    ASSERT_TRUE(uploaded && uploaded->uploadedAt);
    EXPECT_EQ(*uploaded->uploadedAt, floor<milliseconds>(scheduler.now()));
    const auto pending = resultOf(database->pendingUploads());
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].path, u"/docs/b.txt");
}

TEST_F(DocumentDatabaseTest, PendingUploadsStopAtTenThousand)
{
    EXPECT_EQ(resultOf(database->fileCount()), 0);
    {
        RawDatabase raw(path);
        raw.execute("BEGIN");
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw.handle(),
                                     "INSERT INTO files VALUES (?, 'h', 'public.plain-text', 1, '2025-01-01T00:00:00.000', "
                                     "'2025-01-01T00:00:00.000', '2025-01-01T00:00:00.000', ?)",
                                     -1, &insert, nullptr),
                  SQLITE_OK);
        for (int i = 0; i < 10'005; ++i) {
            const QByteArray file = "/docs/" + QByteArray::number(i);
            sqlite3_bind_text(insert, 1, file.constData(), -1, SQLITE_TRANSIENT);
            if (i < 4)
                sqlite3_bind_text(insert, 2, "2025-02-01T00:00:00.000", -1, SQLITE_STATIC);
            else
                sqlite3_bind_null(insert, 2);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        raw.execute("COMMIT");
    }
    const auto pending = resultOf(database->pendingUploads());
    EXPECT_EQ(pending.size(), 10'000u) << "10,001 are pending";
    for (const auto& record : pending)
        EXPECT_FALSE(record.uploadedAt);
    EXPECT_EQ(resultOf(database->fileCount()), 10'005);
}

TEST_F(DocumentDatabaseTest, StoredIndexTypesOtherThanPageReadAsChunks)
{
    save(fileRecord(u"/docs/a.txt"_qs, u"a"_qs), chunkRecords(u"/docs/a.txt"_qs, u"a"_qs, 4));
    {
        RawDatabase raw(path);
        raw.execute("UPDATE chunks SET index_type = 'page' WHERE index_value = 0");
        raw.execute("UPDATE chunks SET index_type = 'Page' WHERE index_value = 1");
        raw.execute("UPDATE chunks SET index_type = 'paragraph' WHERE index_value = 2");
    }
    for (const auto& chunk : chunksOf(u"/docs/a.txt"_qs))
        EXPECT_EQ(chunk.index.type, chunk.index.value == 0 ? ChunkIndexType::page : ChunkIndexType::chunk)
            << chunk.index.value;
}

TEST_F(DocumentDatabaseTest, UnreadableRowsFailTheLookupAndAreSkippedInLists)
{
    save(fileRecord(u"/docs/good.txt"_qs, u"g"_qs), chunkRecords(u"/docs/good.txt"_qs, u"g"_qs, 1));
    for (const char* file : {"/docs/bad-date.txt", "/docs/bad-upload.txt"}) {
        const QString name = QString::fromLatin1(file);
        save(fileRecord(name, u"b"_qs), chunkRecords(name, u"b"_qs, 2));
    }
    {
        RawDatabase raw(path);
        raw.execute("UPDATE files SET created_at = 'yesterday' WHERE path = '/docs/bad-date.txt'");
        raw.execute("UPDATE files SET uploaded_at = '2025-01-01' WHERE path = '/docs/bad-upload.txt'");
    }
    EXPECT_TRUE(errorAs<UnreadableRowError>(failureOf(database->getFile(u"/docs/bad-date.txt"_qs))));
    const auto pending = resultOf(database->pendingUploads());
    ASSERT_EQ(pending.size(), 1u) << "the unreadable row is skipped";
    EXPECT_EQ(pending[0].path, u"/docs/good.txt");
    EXPECT_TRUE(errorAs<UnreadableRowError>(failureOf(database->getFile(u"/docs/bad-upload.txt"_qs))));
    EXPECT_EQ(chunksOf(u"/docs/bad-date.txt"_qs).size(), 2u);
}

TEST_F(DocumentDatabaseTest, ADamagedFileIsMovedAsideAndTheIndexStartsAgain)
{
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"not a database",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(8192, 'x'));
         }},
        {"pages overwritten",
         [&] {
             {
                 DocumentDatabase filled(path, scheduler);
                 for (int i = 0; i < 40; ++i) {
                     const QString file = u"/docs/%1.txt"_qs.arg(i);
                     resultOf(filled.saveFile(fileRecord(file, u"h"_qs), chunkRecords(file, u"h"_qs, 10)));
                 }
             }
             RawDatabase(path).execute("PRAGMA wal_checkpoint(TRUNCATE)");
             const qint64 page = RawDatabase(path).integer("PRAGMA page_size");
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_GT(file.size(), 3 * page);
             file.seek(2 * page); // the third page, a page of the tables
             file.write(QByteArray(page, '\xA5'));
         }},
    };
    for (const Case& c : cases) {
        database.reset();
        for (const QString& suffix : {u""_qs, u"-wal"_qs, u"-shm"_qs, u".damaged"_qs})
            QFile::remove(path + suffix);
        c.damage();
        const QByteArray damaged = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        reopen();
        EXPECT_EQ(resultOf(database->fileCount()), 0) << c.name;
        save(fileRecord(u"/docs/new.txt"_qs, u"n"_qs), chunkRecords(u"/docs/new.txt"_qs, u"n"_qs, 1));
        EXPECT_EQ(resultOf(database->fileCount()), 1) << c.name;
        QFile aside(path + u".damaged"_qs);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(aside.readAll(), damaged) << c.name << ": the damaged file is kept as it was";
        EXPECT_EQ(RawDatabase(path).column("PRAGMA integrity_check"), QStringList{u"ok"_qs}) << c.name;
    }
}

TEST_F(DocumentDatabaseTest, AFailedOpeningIsTriedAgainByTheNextOperation)
{
    const QString inMissingFolder = folder.filePath(u"later/documents.sqlite3"_qs);
    DocumentDatabase later(inMissingFolder, scheduler);
    const auto error = errorAs<sqlite::SQLiteError>(failureOf(later.fileCount()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), SQLITE_CANTOPEN);
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"later"_qs));
    EXPECT_EQ(resultOf(later.fileCount()), 0);
}

TEST(DatabaseDates, FormatAndParse)
{
    struct Case {
        sys_time<microseconds> date;
        const char* text;
    };
    const Case cases[] = {
        {sys_days{2025y / March / 4} + 5h + 6min + 7s + 89ms, "2025-03-04T05:06:07.089"},
        {sys_days{2025y / March / 4} + 12h + 123456us, "2025-03-04T12:00:00.123"},
        {sys_days{1970y / January / 1}, "1970-01-01T00:00:00.000"},
        {sys_days{1969y / December / 31} + 23h + 59min + 59s + 999500us, "1969-12-31T23:59:59.999"},
        {sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59.999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(databaseDates::format(time_point_cast<TimePoint::duration>(c.date)), QString::fromLatin1(c.text));
        EXPECT_EQ(databaseDates::parse(QString::fromLatin1(c.text)),
                  time_point_cast<TimePoint::duration>(floor<milliseconds>(c.date)));
    }
    for (const char* bad : {"", "2025-03-04 05:06:07.089", "2025-03-04T05:06:07", "2025-02-30T00:00:00.000",
                            "2025-13-01T00:00:00.000", "2025-03-04T24:00:00.000", "2025-03-04T05:06:07.089Z", "yesterday"})
        EXPECT_FALSE(databaseDates::parse(QString::fromLatin1(bad))) << bad;
}

// The index holds the text of the user's documents: its files are the user's alone, whatever
// the umask.
TEST(SQLiteFiles, ADatabaseAndItsJournalsAreTheUsersAlone)
{
    QTemporaryDir folder;
    const mode_t previous = ::umask(022);
    const QString path = folder.filePath(QStringLiteral("index.sqlite3"));
    {
        sqlite::Connection connection(path);
        connection.execute("PRAGMA journal_mode=WAL");
        connection.execute("CREATE TABLE t (x TEXT)");
        connection.execute("INSERT INTO t VALUES ('private words')");
        for (const QString& file : QDir(folder.path()).entryList(QDir::Files)) {
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(folder.filePath(file)).constData(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0600u) << file.toStdString();
        }
    }
    ::umask(previous);
}
