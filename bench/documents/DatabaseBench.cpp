// Ingest of 10,000 files x 50 chunks (1,024-float embeddings, 1 KB of text each):
//   BM_DocumentDatabaseIngest/1  one DocumentDatabase::saveFile per file, awaited one after
//                                another (a commit per file);
//   BM_DocumentDatabaseIngest/9  up to nine saves waiting at once, as the processing queue's
//                                files finish (they share commits);
//   BM_PlainSQLiteBulkInsert     the same rows through the sqlite3 C API in one transaction:
//                                the same tables, keys and index, two statements prepared once,
//                                SQLite's defaults otherwise (4 KiB pages, a rollback journal,
//                                synchronous FULL, foreign keys not enforced). It keeps no file
//                                whole on its own and makes nothing readable until its one commit.
// The "ratio" counter of the others is their time over the plain insert's from the same run.
// The files go where QTemporaryDir puts them (TMPDIR).
#include "documents/database/DocumentDatabase.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>

#include <malloc.h>

namespace {

constexpr int fileCount = 10'000;
constexpr int chunksPerFile = 50;
constexpr int dimension = 1024;

double plainSeconds = 0;

vx::FileRecord fileRecord(int file)
{
    vx::FileRecord record;
    record.path = QStringLiteral("/home/user/Documents/folder %1/document-%2.pdf").arg(file % 97).arg(file);
    record.hash = QString::number(file).rightJustified(64, u'0');
    record.uti = QStringLiteral("com.adobe.pdf");
    record.size = 1'000'000 + file;
    record.createdAt = std::chrono::system_clock::now();
    record.modifiedAt = record.createdAt;
    record.indexedAt = record.createdAt;
    return record;
}

std::vector<vx::ChunkRecord> chunkRecords(const vx::FileRecord& record)
{
    static const QString text = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit. ").repeated(18);
    std::vector<vx::ChunkRecord> chunks;
    chunks.reserve(chunksPerFile);
    for (int i = 0; i < chunksPerFile; ++i) {
        std::vector<float> embedding(dimension, 0.001f * float(i));
        chunks.push_back({record.path,
                          record.hash,
                          {vx::ChunkIndexType::chunk, i},
                          text,
                          vx::ChunkEmbedding::fromFloats(std::move(embedding))});
    }
    return chunks;
}

QCoro::Task<void> ingest(vx::DocumentDatabase& database)
{
    for (int file = 0; file < fileCount; ++file) {
        vx::FileRecord record = fileRecord(file);
        auto chunks = chunkRecords(record);
        auto saving = database.saveFile(std::move(record), std::move(chunks));
        co_await std::move(saving);
    }
}

// Up to `inFlight` saves waiting at once, as the processing queue's files finish.
QCoro::Task<void> ingestConcurrently(vx::DocumentDatabase& database, int inFlight)
{
    std::vector<QCoro::Task<void>> saving;
    for (int file = 0; file < fileCount; ++file) {
        vx::FileRecord record = fileRecord(file);
        auto chunks = chunkRecords(record);
        saving.push_back(database.saveFile(std::move(record), std::move(chunks)));
        if (int(saving.size()) == inFlight) {
            for (auto& task : saving)
                co_await std::move(task);
            saving.clear();
        }
    }
    for (auto& task : saving)
        co_await std::move(task);
}

void BM_DocumentDatabaseIngest(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        vx::DocumentDatabase database(folder.filePath(QStringLiteral("documents.sqlite3")));
        QCoro::waitFor(database.fileCount()); // opened outside the measurement
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        if (state.range(0) <= 1)
            QCoro::waitFor(ingest(database));
        else
            QCoro::waitFor(ingestConcurrently(database, int(state.range(0))));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (QCoro::waitFor(database.fileCount()) != fileCount)
            state.SkipWithError("not every file was stored");
        state.counters["ratio"] = plainSeconds > 0 ? seconds / plainSeconds : 0;
    }
    state.counters["rows"] = double(fileCount) * chunksPerFile;
}

void check(int result, sqlite3* db)
{
    if (result != SQLITE_OK && result != SQLITE_DONE) {
        fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void BM_PlainSQLiteBulkInsert(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        sqlite3* db = nullptr;
        check(sqlite3_open(QFile::encodeName(folder.filePath(QStringLiteral("plain.sqlite3"))).constData(), &db), db);
        check(sqlite3_exec(db, R"sql(
CREATE TABLE "files" ("path" TEXT PRIMARY KEY NOT NULL, "hash" TEXT NOT NULL, "uti" TEXT NOT NULL, "size" INTEGER NOT NULL, "created_at" TEXT NOT NULL, "modified_at" TEXT NOT NULL, "indexed_at" TEXT NOT NULL, "uploaded_at" TEXT);
CREATE INDEX "index_files_on_uploaded_at" ON "files"("uploaded_at");
CREATE TABLE "chunks" ("file_path" TEXT NOT NULL, "index_value" INTEGER NOT NULL, "index_type" TEXT NOT NULL, "file_hash" TEXT NOT NULL, "text" TEXT NOT NULL, "embedding" BLOB NOT NULL, PRIMARY KEY ("file_path", "index_value"), FOREIGN KEY ("file_path") REFERENCES "files"("path") ON DELETE CASCADE);
)sql",
                           nullptr, nullptr, nullptr),
              db);
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt* insertFile = nullptr;
        sqlite3_stmt* insertChunk = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO files VALUES (?, ?, ?, ?, ?, ?, ?, NULL)", -1, &insertFile, nullptr), db);
        check(sqlite3_prepare_v2(db, "INSERT INTO chunks VALUES (?, ?, ?, ?, ?, ?)", -1, &insertChunk, nullptr), db);
        for (int file = 0; file < fileCount; ++file) {
            const vx::FileRecord record = fileRecord(file);
            const auto chunks = chunkRecords(record);
            const QByteArray path = record.path.toUtf8();
            const QByteArray hash = record.hash.toUtf8();
            const QByteArray date = vx::databaseDates::format(record.createdAt).toUtf8();
            sqlite3_bind_text(insertFile, 1, path.constData(), int(path.size()), SQLITE_STATIC);
            sqlite3_bind_text(insertFile, 2, hash.constData(), int(hash.size()), SQLITE_STATIC);
            sqlite3_bind_text(insertFile, 3, "com.adobe.pdf", -1, SQLITE_STATIC);
            sqlite3_bind_int64(insertFile, 4, record.size);
            for (int column = 5; column <= 7; ++column)
                sqlite3_bind_text(insertFile, column, date.constData(), int(date.size()), SQLITE_STATIC);
            check(sqlite3_step(insertFile), db);
            sqlite3_reset(insertFile);
            for (const auto& chunk : chunks) {
                const QByteArray text = chunk.text.toUtf8();
                const QByteArray blob = chunk.embedding.bytes();
                sqlite3_bind_text(insertChunk, 1, path.constData(), int(path.size()), SQLITE_STATIC);
                sqlite3_bind_int64(insertChunk, 2, chunk.index.value);
                sqlite3_bind_text(insertChunk, 3, "chunk", -1, SQLITE_STATIC);
                sqlite3_bind_text(insertChunk, 4, hash.constData(), int(hash.size()), SQLITE_STATIC);
                sqlite3_bind_text(insertChunk, 5, text.constData(), int(text.size()), SQLITE_STATIC);
                sqlite3_bind_blob(insertChunk, 6, blob.constData(), int(blob.size()), SQLITE_STATIC);
                check(sqlite3_step(insertChunk), db);
                sqlite3_reset(insertChunk);
            }
        }
        sqlite3_finalize(insertFile);
        sqlite3_finalize(insertChunk);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(fileCount) * chunksPerFile;
}

// The plain insert runs first, so that the ratio of the other can be taken in the same run.
BENCHMARK(BM_PlainSQLiteBulkInsert)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DocumentDatabaseIngest)->Arg(1)->Arg(9)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Each file's records (about 250 KB) are made and freed in turn; without this, glibc hands
    // the memory back to the kernel every time, and with the database's thread running that
    // costs more than the database does. Both variants run with it.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
