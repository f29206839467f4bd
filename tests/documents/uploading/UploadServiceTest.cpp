// The upload service against the loopback server behind the shared API client, with a real
// database and virtual time for its timer and back-off.

#include "tests/documents/support/PipelineSupport.h"

#include "core/json/JsonCoding.h"
#include "documents/database/DocumentDatabase.h"
#include "documents/pipeline/PipelineNotifications.h"
#include "documents/uploading/UploadService.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;
namespace names = vx::documentNotifications;
namespace keys = vx::documentNotifications::keys;

namespace {

// The server's side: which documents it refuses, whether it fails, and whether it holds its
// answer until the test lets it go. Read on the server's thread.
struct ServerPolicy {
    std::mutex mutex;
    std::condition_variable released;
    QSet<QString> rejectedPaths;
    int failStatus = 0;
    bool holding = false;
    std::vector<QList<std::pair<QString, QString>>> batches; // (path, hash) per call

    ScriptedResponse answer(const RecordedRequest& request)
    {
        std::unique_lock lock(mutex);
        QList<std::pair<QString, QString>> batch;
        Json fulfilled = Json::array();
        Json rejected = Json::array();
        const Json body = json::parse(request.body);
        for (const Json& document : body.at("documents")) {
            const QString path = QString::fromStdString(document.at("filePath").get<std::string>());
            const QString hash = QString::fromStdString(document.at("fileHash").get<std::string>());
            batch.append({path, hash});
            Json item = {{"fileHash", hash.toStdString()}, {"filePath", path.toStdString()}};
            (rejectedPaths.contains(path) ? rejected : fulfilled).push_back(item);
        }
        batches.push_back(batch);
        released.wait(lock, [&] { return !holding; });
        if (failStatus)
            return ScriptedResponse::json(failStatus, "{}");
        const Json verdict = {{"fulfilled", fulfilled}, {"rejected", rejected}};
        return ScriptedResponse::json(201, QByteArray::fromStdString(verdict.dump()));
    }
    void release()
    {
        std::lock_guard lock(mutex);
        holding = false;
        released.notify_all();
    }
};

class UploadTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    VirtualScheduler scheduler;
    NotificationCenter center;
    NotificationRecorder recorder{center, {names::uploadCompleted}};
    DocumentDatabase database{folder.filePath(QStringLiteral("documents.sqlite3")), scheduler};
    std::shared_ptr<ServerPolicy> policy = std::make_shared<ServerPolicy>();
    std::optional<UploadService> service;

    void SetUp() override
    {
        sharedAPIServer().setHandler([policy = policy](const RecordedRequest& request) { return policy->answer(request); });
    }

    void TearDown() override
    {
        policy->release();
        service.reset();
        sharedAPIServer().setHandler({});
    }

    // Waits until the pending uploads are read back (they are all buffered, or sent).
    void startService()
    {
        const qsizetype pending = qsizetype(resultOf(database.pendingUploads()).size());
        const size_t callsBefore = calls();
        service.emplace(database, center, scheduler);
        ASSERT_TRUE(waitUntil(
            [&] { return resultOf(service->buffer()).size() >= std::min<qsizetype>(pending, 1) || calls() > callsBefore; }));
        settle();
    }

    // Lets the work already handed to the service end: a batch that began is on its way
    // until the service says otherwise.
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return !resultOf(service->isUploading()); }));
    }

    QString pathOf(int number) const { return folder.filePath(QStringLiteral("doc%1.pdf").arg(number)); }

    // A stored record of a file that is on disk.
    FileRecord store(int number, const QString& hash = QString())
    {
        writeTextFile(folder.path(), QStringLiteral("doc%1.pdf").arg(number), "%PDF");
        FileRecord record;
        record.path = pathOf(number);
        record.hash = hash.isEmpty() ? QStringLiteral("%1").arg(number, 64, 10, QLatin1Char('0')) : hash;
        record.uti = QStringLiteral("com.adobe.pdf");
        record.size = 1000 + number;
        record.createdAt = TimePoint(1'735'689'600'250ms);  // 2025-01-01T00:00:00.250Z
        record.modifiedAt = TimePoint(1'738'368'000'000ms); // 2025-02-01T00:00:00.000Z
        record.indexedAt = record.modifiedAt;
        std::vector<ChunkRecord> chunks = {
            {record.path,
             record.hash,
             {ChunkIndexType::page, 1},
             QStringLiteral("one"),
             ChunkEmbedding::fromFloats({0.25f, -1.f})},
            {record.path,
             record.hash,
             {ChunkIndexType::page, 3},
             QStringLiteral("three"),
             ChunkEmbedding::fromFloats({0.5f, 2.f})},
        };
        resultOf(database.saveFile(record, chunks));
        return record;
    }

    void processed(const FileRecord& record)
    {
        center.post(names::fileProcessed, {{keys::success, true}, {keys::fileRecord, QVariant::fromValue(record)}});
    }

    void processedNew(int first, int count)
    {
        for (int number = first; number < first + count; ++number)
            processed(store(number));
    }

    size_t calls()
    {
        std::lock_guard lock(policy->mutex);
        return policy->batches.size();
    }
    QList<std::pair<QString, QString>> batch(size_t index)
    {
        std::lock_guard lock(policy->mutex);
        return policy->batches.at(index);
    }
    bool callsReach(size_t count)
    {
        return waitUntil([&] { return calls() >= count; });
    }

    QSet<QString> pendingPaths()
    {
        QSet<QString> paths;
        for (const FileRecord& record : resultOf(database.pendingUploads()))
            paths.insert(record.path);
        return paths;
    }
};

} // namespace

TEST_F(UploadTest, TwentyGoAtOnceFewerWaitForTheTimer)
{
    startService();
    processedNew(0, 19);
    settle();
    EXPECT_EQ(calls(), 0u);
    EXPECT_EQ(resultOf(service->buffer()).size(), 19);

    processedNew(19, 1);
    ASSERT_TRUE(callsReach(1));
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::uploadCompleted) == 1; }));
    EXPECT_EQ(batch(0).size(), 20);
    settle();
    EXPECT_TRUE(resultOf(service->buffer()).isEmpty());
    EXPECT_TRUE(pendingPaths().isEmpty());

    processedNew(20, 3);
    settle();
    EXPECT_EQ(calls(), 1u);
    scheduler.advance(60s);
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(batch(1).size(), 3);
}

TEST_F(UploadTest, OnlySuccessesAreBufferedEachPathOnce)
{
    startService();
    const FileRecord record = store(1);
    processed(record);
    processed(record);
    center.post(names::fileProcessed, {{keys::success, false},
                                       {keys::url, QUrl::fromLocalFile(pathOf(2))},
                                       {keys::error, QStringLiteral("Cannot read file metadata")}});
    center.post(names::fileProcessed, {{keys::success, true}});
    center.post(names::fileProcessed, {{keys::success, true}, {keys::fileRecord, QStringLiteral("not a record")}});
    settle();
    EXPECT_EQ(resultOf(service->buffer()), QSet<QString>{record.path});
}

TEST_F(UploadTest, AFailedCallHoldsUploadsBackForAMinute)
{
    startService();
    scheduler.advance(30s);
    policy->failStatus = 500;
    processedNew(0, 20); // the call fails 30 s after the start
    ASSERT_TRUE(callsReach(1));
    settle();
    EXPECT_EQ(recorder.count(names::uploadCompleted), 0);
    policy->failStatus = 0;
    processedNew(20, 5); // 25 wait; the back-off keeps the threshold from sending
    settle();
    EXPECT_EQ(calls(), 1u);

    scheduler.advance(30s); // a tick 30 s after the failure: still backing off
    settle();
    EXPECT_EQ(calls(), 1u);

    scheduler.advance(60s); // the first tick after the minute: 20 of the 25
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(batch(1).size(), 20);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::uploadCompleted) == 1; }));
    settle();
    EXPECT_EQ(resultOf(service->buffer()).size(), 5);

    scheduler.advance(60s);
    ASSERT_TRUE(callsReach(3));
    EXPECT_EQ(batch(2).size(), 5);
}

TEST_F(UploadTest, ARejectedFileIsSentOnceMoreThenDroppedUntilTheNextStart)
{
    startService();
    const FileRecord refused = store(1);
    const FileRecord laterAccepted = store(2);
    policy->rejectedPaths = {refused.path, laterAccepted.path};
    processed(refused);
    processed(laterAccepted);
    settle();

    scheduler.advance(60s);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::uploadCompleted) == 1; }));
    const auto first = *recorder.last(names::uploadCompleted);
    EXPECT_TRUE(first.userInfo.value(keys::fulfilled).value<UploadVerdicts>().empty());
    EXPECT_EQ(first.userInfo.value(keys::rejected).value<UploadVerdicts>().size(), 2u);
    settle();
    EXPECT_EQ(resultOf(service->buffer()).size(), 2);

    {
        std::lock_guard lock(policy->mutex);
        policy->rejectedPaths = {refused.path};
    }
    scheduler.advance(60s);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::uploadCompleted) == 2; }));
    settle();
    // Refused twice: out of the buffer, still pending in the database. Accepted: marked.
    EXPECT_TRUE(resultOf(service->buffer()).isEmpty());
    EXPECT_EQ(pendingPaths(), QSet<QString>{refused.path});
    EXPECT_TRUE(resultOf(database.getFile(laterAccepted.path))->uploadedAt);

    // Nothing more goes until the next start, which sends it twice again.
    scheduler.advance(60s);
    settle();
    EXPECT_EQ(calls(), 2u);
    service.reset();
    startService(); // one pending path: waits for the timer
    EXPECT_EQ(resultOf(service->buffer()), QSet<QString>{refused.path});
    scheduler.advance(60s);
    ASSERT_TRUE(callsReach(3));
    settle();
    scheduler.advance(60s);
    ASSERT_TRUE(callsReach(4));
    scheduler.advance(60s);
    settle();
    EXPECT_EQ(calls(), 4u);
}

TEST_F(UploadTest, ACompletedUploadIsAnnouncedAsAnswered)
{
    startService();
    // The server names neither document: both lists empty, announced all the same, and the
    // paths wait for the next flush.
    policy->rejectedPaths = {};
    sharedAPIServer().setHandler([policy = policy](const RecordedRequest& request) {
        policy->answer(request);
        return ScriptedResponse::json(201, R"({"fulfilled":[],"rejected":[]})");
    });
    processed(store(1));
    settle();
    scheduler.advance(60s);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::uploadCompleted) == 1; }));
    const auto completed = *recorder.last(names::uploadCompleted);
    EXPECT_EQ(completed.userInfo.keys(), (QStringList{keys::fulfilled, keys::rejected}));
    EXPECT_TRUE(completed.userInfo.value(keys::fulfilled).value<UploadVerdicts>().empty());
    settle();
    EXPECT_EQ(resultOf(service->buffer()).size(), 1);
    EXPECT_EQ(pendingPaths().size(), 1);
}

TEST_F(UploadTest, AFileIndexedAgainWhileItsOldContentIsSentStaysPending)
{
    startService();
    const FileRecord old = store(7, QStringLiteral("a").repeated(64));
    processed(old);
    settle();
    policy->holding = true;
    scheduler.advance(60s);
    ASSERT_TRUE(callsReach(1));
    EXPECT_EQ(batch(0), (QList<std::pair<QString, QString>>{{old.path, old.hash}}));

    // Indexed again while the server holds the old content.
    const FileRecord renewed = store(7, QStringLiteral("b").repeated(64));
    processed(renewed);
    policy->release();
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::uploadCompleted) == 1; }));
    settle();
    EXPECT_FALSE(resultOf(database.getFile(old.path))->uploadedAt);
    EXPECT_EQ(resultOf(service->buffer()), QSet<QString>{old.path});

    scheduler.advance(60s);
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(batch(1), (QList<std::pair<QString, QString>>{{renewed.path, renewed.hash}}));
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::uploadCompleted) == 2; }));
    settle();
    EXPECT_TRUE(resultOf(database.getFile(old.path))->uploadedAt);
}

TEST_F(UploadTest, PathsWithNothingToSendAreDroppedAndCannotStallUploads)
{
    startService();
    // 25 files stored and buffered behind a failed call, then deleted: only one remains.
    policy->failStatus = 500;
    processedNew(0, 25);
    ASSERT_TRUE(callsReach(1));
    settle();
    policy->failStatus = 0;
    for (int number = 1; number < 25; ++number)
        resultOf(database.deleteFile(pathOf(number)));

    // Within two ticks the live one is sent, whatever the order of the buffer.
    scheduler.advance(60s);
    scheduler.advance(60s);
    settle();
    scheduler.advance(60s);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::uploadCompleted) == 1; }));
    settle();
    EXPECT_TRUE(resultOf(service->buffer()).isEmpty());
    EXPECT_EQ(batch(calls() - 1).value(0).first, pathOf(0));
    EXPECT_EQ(batch(calls() - 1).size(), 1);
    // A batch of only stale paths makes no call and announces nothing.
    EXPECT_EQ(recorder.count(names::uploadCompleted), 1);
}

TEST_F(UploadTest, DatabaseFailuresKeepThePaths)
{
    DocumentDatabase broken(folder.filePath(QStringLiteral("missing/folder/documents.sqlite3")), scheduler);
    service.emplace(broken, center, scheduler);
    for (int number = 0; number < 20; ++number) {
        FileRecord record;
        record.path = pathOf(number);
        processed(record);
    }
    settle();
    scheduler.advance(60s);
    settle();
    EXPECT_EQ(resultOf(service->buffer()).size(), 20);
    EXPECT_EQ(calls(), 0u);
    service.reset();
}

TEST_F(UploadTest, PendingUploadsResumeAtStart)
{
    for (int number = 0; number < 25; ++number)
        store(number);
    const FileRecord done = store(99);
    resultOf(database.markUploaded(done.path));

    startService(); // 25 pending: 20 go at once
    ASSERT_TRUE(callsReach(1));
    EXPECT_EQ(batch(0).size(), 20);
    ASSERT_TRUE(waitUntil([&] { return pendingPaths().size() == 5; }));
    settle();
    scheduler.advance(60s);
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(batch(1).size(), 5);
    ASSERT_TRUE(waitUntil([&] { return pendingPaths().isEmpty(); }));
}

// Files deleted or moved away while the application was closed, or since they were indexed,
// are never sent: their paths leave the buffer (their records are the processing side's).
TEST_F(UploadTest, FilesGoneFromDiskAreNeverSent)
{
    for (int number = 0; number < 25; ++number)
        store(number);
    for (int number = 0; number < 25; number += 5)
        QFile::remove(pathOf(number));
    startService();
    scheduler.advance(60s);
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return resultOf(service->buffer()).isEmpty();
    }));
    QSet<QString> sent;
    for (size_t call = 0; call < calls(); ++call)
        for (const auto& [path, hash] : batch(call))
            sent.insert(path);
    EXPECT_EQ(sent.size(), 20);
    for (int number = 0; number < 25; number += 5)
        EXPECT_FALSE(sent.contains(pathOf(number))) << number;

    // One removed after it was announced is dropped at its batch too.
    const FileRecord late = store(30);
    processed(late);
    QFile::remove(late.path);
    scheduler.advance(60s);
    settle();
    EXPECT_TRUE(resultOf(service->buffer()).isEmpty());
    size_t after = calls();
    for (size_t call = 0; call < after; ++call)
        for (const auto& [path, hash] : batch(call))
            EXPECT_NE(path, late.path);
}

TEST_F(UploadTest, TheDocumentCarriesTheRecordAndItsChunks)
{
    const std::size_t before = sharedRequestCount();
    startService();
    processed(store(5));
    settle();
    scheduler.advance(60s);
    ASSERT_TRUE(callsReach(1));
    const auto requests = sharedRequestsSince(before);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path(), QByteArray("/desktop/v1/documents/upload-embeddings"));
    const Json expected =
        json::parse(QByteArray(R"({"documents":[{"chunks":[)"
                               R"({"embedding":[0.25,-1],"index":"page_1"},)"
                               R"({"embedding":[0.5,2],"index":"page_3"}],)"
                               R"("createdAt":"2025-01-01T00:00:00.250Z",)"
                               R"("fileHash":"0000000000000000000000000000000000000000000000000000000000000005",)"
                               R"("filePath":")")
                    + pathOf(5).toUtf8() + QByteArray(R"(","fileSize":1005,"modifiedAt":"2025-02-01T00:00:00.000Z"}]})"));
    EXPECT_EQ(json::parse(requests[0].body), expected);
}
