// The processing queue's rules, with a processor whose files end when the test says so, a real
// database and virtual time for the change debounce.

#include "tests/documents/support/PipelineSupport.h"

#include "documents/database/DocumentDatabase.h"
#include "documents/pipeline/PipelineNotifications.h"
#include "documents/processing/FakeEmbedder.h"
#include "documents/processing/ProcessingQueue.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"
#include "core/runtime/Async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;
namespace names = vx::documentNotifications;
namespace keys = vx::documentNotifications::keys;
using vx::documentNotifications::value;

namespace {

class QueueTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    VirtualScheduler scheduler;
    NotificationCenter center;
    NotificationRecorder recorder{center, {names::fileProcessed}};
    DocumentDatabase database{folder.filePath(QStringLiteral("documents.sqlite3")), scheduler};
    FakeEmbedder embedder;
    GatedProcessor processor;
    bool paused = false;
    std::optional<DocumentProcessingQueue> queue;
    std::vector<QUrl> files;

    void SetUp() override
    {
        for (int i = 0; i < 20; ++i)
            files.push_back(QUrl::fromLocalFile(writeTextFile(folder.path(), QStringLiteral("file%1.txt").arg(i), "text")));
        queue.emplace(processor, database, embedder, center, scheduler,
                      [this]() -> QCoro::Task<bool> { co_return !paused; });
    }

    void TearDown() override
    {
        // Whatever is still held ends, so that the queue can go.
        processor.openAll();
        queue.reset();
    }

    QSet<QUrl> range(int first, int count) const
    {
        QSet<QUrl> urls;
        for (int i = first; i < first + count; ++i)
            urls.insert(files[size_t(i)]);
        return urls;
    }

    // Lets every step already begun on the queue and the database reach its end: a read on
    // the queue after the tasks it started, one on the database after the saves they made,
    // one more on the queue after the posts that follow.
    void settle()
    {
        resultOf(queue->statistics());
        resultOf(database.fileCount());
        resultOf(queue->statistics());
    }

    int posted(bool success) const
    {
        int count = 0;
        for (const Notification& notification : recorder.all(names::fileProcessed))
            count += notification.userInfo.value(keys::success).toBool() == success;
        return count;
    }
};

} // namespace

// Each row is a script of steps and the state it leaves. Files are numbered from 0; steps on
// running files take the oldest runs inside the processor, whichever files those are.
TEST_F(QueueTest, Rules)
{
    enum class Step { enqueue, processNext, pause, succeedHeld, failHeld, removeHeld, removeFailed, removeQueued };
    struct Action {
        Step step;
        int count = 0; // files, or runs
        int first = 0; // for enqueue
    };
    struct Expected {
        int queued;
        int processing;
        int held; // runs inside the processor
        int failed;
        int succeeded; // "documents.fileProcessed" with success
        int failures;  // ... without
        qint64 stored;
        int clearCache;
    };
    struct Row {
        const char* name;
        std::vector<Action> actions;
        Expected expected;
    };
    const std::vector<Row> rows = {
        {"twelve queued: nine start, three wait", {{Step::enqueue, 12}, {Step::processNext}}, {3, 9, 9, 0, 0, 0, 0, 0}},
        {"nine processing: processNext starts nothing more",
         {{Step::enqueue, 12}, {Step::processNext}, {Step::processNext}},
         {3, 9, 9, 0, 0, 0, 0, 0}},
        {"a finished file frees a slot for the next processNext",
         {{Step::enqueue, 12}, {Step::processNext}, {Step::succeedHeld, 2}, {Step::processNext}},
         {1, 9, 9, 0, 2, 0, 2, 0}},
        {"pause with nine processing and five queued: fourteen queued, the embedder's models let go",
         {{Step::enqueue, 14}, {Step::processNext}, {Step::pause}},
         {14, 0, 9, 0, 0, 0, 0, 1}},
        {"cancelled runs that finish after the pause change nothing",
         {{Step::enqueue, 3}, {Step::processNext}, {Step::pause}, {Step::succeedHeld, 3}},
         {3, 0, 0, 0, 0, 0, 0, 1}},
        {"resume after pause: stale runs finishing later leave the new runs' bookkeeping alone",
         {{Step::enqueue, 9}, {Step::processNext}, {Step::pause}, {Step::processNext}, {Step::succeedHeld, 9}},
         {0, 9, 9, 0, 0, 0, 0, 1}},
        {"... so that the next pause still reaches every new run",
         {{Step::enqueue, 9},
          {Step::processNext},
          {Step::pause},
          {Step::processNext},
          {Step::succeedHeld, 9},
          {Step::pause},
          {Step::processNext}},
         {0, 9, 18, 0, 0, 0, 0, 2}},
        {"... and the new runs' results count",
         {{Step::enqueue, 9},
          {Step::processNext},
          {Step::pause},
          {Step::processNext},
          {Step::succeedHeld, 9},
          {Step::succeedHeld, 9}},
         {0, 0, 0, 0, 9, 0, 9, 1}},
        {"never more than nine count as processing across pauses",
         {{Step::enqueue, 12},
          {Step::processNext},
          {Step::pause},
          {Step::processNext},
          {Step::succeedHeld, 9},
          {Step::processNext}},
         {3, 9, 9, 0, 0, 0, 0, 1}},
        {"a failure is kept and posted",
         {{Step::enqueue, 2}, {Step::processNext}, {Step::failHeld, 1}, {Step::succeedHeld, 1}},
         {0, 0, 0, 1, 1, 1, 1, 0}},
        {"the next success of a failed file removes its failure",
         {{Step::enqueue, 1},
          {Step::processNext},
          {Step::failHeld, 1},
          {Step::enqueue, 1},
          {Step::processNext},
          {Step::succeedHeld, 1}},
         {0, 0, 0, 0, 1, 1, 1, 0}},
        {"a file removed while it is processed drops its result",
         {{Step::enqueue, 2}, {Step::processNext}, {Step::removeHeld, 1}, {Step::succeedHeld, 2}},
         {0, 0, 0, 0, 1, 0, 1, 0}},
        {"a file removed while it fails leaves no failure",
         {{Step::enqueue, 1}, {Step::processNext}, {Step::removeHeld, 1}, {Step::failHeld, 1}},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"removal forgets failures and queued files",
         {{Step::enqueue, 12}, {Step::processNext}, {Step::failHeld, 1}, {Step::removeFailed}, {Step::removeQueued, 2}},
         {1, 8, 8, 0, 0, 1, 0, 0}},
        {"a file queued again while it runs: the older run is superseded",
         {{Step::enqueue, 1}, {Step::processNext}, {Step::enqueue, 1}, {Step::processNext}, {Step::succeedHeld, 1}},
         {0, 1, 1, 0, 0, 0, 0, 0}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        processor.openAll();
        queue.reset();
        processor.closeAll();
        for (const QUrl& url : files)
            resultOf(database.deleteFile(url.toLocalFile()));
        recorder.clear();
        FakeEmbedder freshEmbedder;
        queue.emplace(processor, database, freshEmbedder, center, scheduler);

        for (const Action& action : row.actions) {
            switch (action.step) {
            case Step::enqueue:
                resultOf(queue->enqueue(range(action.first, action.count)));
                break;
            case Step::processNext:
                resultOf(queue->processNext());
                break;
            case Step::pause:
                resultOf(queue->pauseProcessing());
                break;
            case Step::succeedHeld:
            case Step::failHeld:
            case Step::removeHeld:
                for (const QUrl& url : processor.held().first(action.count)) {
                    if (action.step == Step::succeedHeld)
                        processor.succeed(url);
                    else if (action.step == Step::failHeld)
                        processor.fail(url, QStringLiteral("It broke"));
                    else
                        resultOf(queue->removeFile(url));
                }
                break;
            case Step::removeFailed:
                for (const QUrl& url : resultOf(queue->failedFiles()).keys())
                    resultOf(queue->removeFile(url));
                break;
            case Step::removeQueued:
                for (const QUrl& url : resultOf(queue->queuedFiles()).values().first(action.count))
                    resultOf(queue->removeFile(url));
                break;
            }
            settle();
        }
        waitUntil([&] { return freshEmbedder.clearCacheCalls() >= row.expected.clearCache; }, 2000);

        const auto statistics = resultOf(queue->statistics());
        EXPECT_EQ(statistics.queued, row.expected.queued);
        EXPECT_EQ(statistics.processing, row.expected.processing);
        EXPECT_EQ(processor.heldCount(), row.expected.held);
        EXPECT_EQ(statistics.failed, row.expected.failed);
        EXPECT_EQ(statistics.failures.size(), row.expected.failed);
        EXPECT_EQ(posted(true), row.expected.succeeded);
        EXPECT_EQ(posted(false), row.expected.failures);
        EXPECT_EQ(resultOf(database.fileCount()), row.expected.stored);
        EXPECT_EQ(freshEmbedder.clearCacheCalls(), row.expected.clearCache);
        processor.openAll();
        queue.reset();
        processor.closeAll();
    }
}

TEST_F(QueueTest, TasksCancelledBeforeTheyBeginNeverRunAndAreQueuedAgain)
{
    // Started and paused in one turn of the queue's actor, before the new tasks begin: from an
    // observer of the queue's own notification, which runs there.
    Subscription startThenPause = center.observe(names::fileProcessed, [&](const Notification&) {
        detach(queue->processNext(), "QueueTest");
        detach(queue->pauseProcessing(), "QueueTest");
    });
    resultOf(queue->enqueue(range(0, 1)));
    resultOf(queue->processNext());
    settle();
    resultOf(queue->enqueue(range(1, 4)));
    processor.succeed(files[0]);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::fileProcessed) == 1; }));
    startThenPause.cancel();
    settle();

    const auto statistics = resultOf(queue->statistics());
    EXPECT_EQ(resultOf(queue->queuedFiles()), range(1, 4));
    EXPECT_EQ(statistics.processing, 0);
    EXPECT_EQ(processor.totalCalls(), 1);
    EXPECT_TRUE(waitUntil([&] { return embedder.clearCacheCalls() == 1; }));
}

TEST_F(QueueTest, OutcomesArePostedWithTheirPayloads)
{
    const QUrl good = files[0];
    const QUrl bad = files[1];
    resultOf(queue->enqueue({good, bad}));
    resultOf(queue->processNext());
    settle();
    const TimePoint failedAt = scheduler.now() + 5s;
    scheduler.advance(5s);
    processor.fail(bad, QStringLiteral("Failed to generate hash"));
    processor.succeed(good);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::fileProcessed) == 2; }));

    const auto history = recorder.history();
    const auto success = std::find_if(history.cbegin(), history.cend(),
                                      [](const Notification& n) { return n.userInfo.value(keys::success).toBool(); });
    ASSERT_NE(success, history.cend());
    const auto record = names::value<FileRecord>(success->userInfo, keys::fileRecord);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, good.toLocalFile());
    EXPECT_EQ(resultOf(database.getFile(good.toLocalFile()))->hash, record->hash);

    const auto failure = std::find_if(history.cbegin(), history.cend(),
                                      [](const Notification& n) { return !n.userInfo.value(keys::success).toBool(); });
    ASSERT_NE(failure, history.cend());
    EXPECT_EQ(failure->userInfo.value(keys::url).toUrl(), bad);
    EXPECT_EQ(failure->userInfo.value(keys::error).toString(), QStringLiteral("Failed to generate hash"));
    EXPECT_EQ(failure->userInfo.size(), 3);

    const auto failures = resultOf(queue->failedFiles());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[bad].url, bad);
    EXPECT_EQ(failures[bad].timestamp, failedAt);
    EXPECT_EQ(failures[bad].errorMessage(), QStringLiteral("Failed to generate hash"));
}

TEST_F(QueueTest, EnqueueTakesNewAndChangedFilesAndForgetsMissingOnes)
{
    using namespace std::chrono;
    const auto setModified = [](const QUrl& url, TimePoint when) {
        const auto since = when.time_since_epoch();
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {time_t(duration_cast<seconds>(since).count()), long((since % 1s).count())}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(url.toLocalFile()).constData(), times, 0), 0);
    };
    const auto store = [&](const QUrl& url, TimePoint modifiedAt, qint64 sizeChange = 0) {
        ProcessedFile result = GatedProcessor::resultFor(url);
        result.record.modifiedAt = modifiedAt;
        result.record.size = QFileInfo(url.toLocalFile()).size() + sizeChange;
        resultOf(database.saveFile(result.record, result.chunks));
    };
    const TimePoint noon = sys_days{2025y / June / 1} + 12h;

    // A file is taken again whenever its date or size differs from the stored ones: content
    // restored from a backup (tar, rsync -t, cp -p) carries an older date.
    struct Row {
        const char* name;
        TimePoint onDisk;
        std::optional<TimePoint> stored;
        bool queued;
        qint64 sizeChange = 0;
    };
    const std::vector<Row> rows = {
        {"never stored", noon, std::nullopt, true},
        {"stored with the same date and size", noon, noon, false},
        {"stored a second older", noon, noon - 1s, true},
        {"stored later than the file: restored from a backup", noon, noon + 1s, true},
        {"a fraction below the millisecond, unchanged since", noon + 123456us, noon + 123456us, false},
        {"changed within the same millisecond, same size", noon + 123900us, noon + 123100us, false},
        {"changed a millisecond later", noon + 124us * 1000, noon + 123us * 1000, true},
        {"the same date but another size", noon, noon, true, 3},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        setModified(files[i], rows[i].onDisk);
        if (rows[i].stored)
            store(files[i], *rows[i].stored, rows[i].sizeChange);
        resultOf(queue->enqueue({files[i]}));
        EXPECT_EQ(resultOf(queue->queuedFiles()).contains(files[i]), rows[i].queued);
    }

    // A path that no longer exists leaves every set and the database.
    const QUrl gone = files[10];
    store(gone, noon);
    resultOf(queue->enqueue({gone, files[11]}));
    resultOf(queue->scheduleChange(gone));
    QFile::remove(gone.toLocalFile());
    resultOf(queue->enqueue({gone}));
    EXPECT_FALSE(resultOf(queue->queuedFiles()).contains(gone));
    EXPECT_FALSE(resultOf(queue->pendingChanges()).contains(gone));
    EXPECT_FALSE(resultOf(database.getFile(gone.toLocalFile())));

    // A file being processed without a stored record is queued a second time.
    resultOf(queue->processNext());
    settle();
    ASSERT_TRUE(resultOf(queue->processingFiles()).contains(files[11]));
    resultOf(queue->enqueue({files[11]}));
    EXPECT_TRUE(resultOf(queue->queuedFiles()).contains(files[11]));
}

// A file taken again for its date whose content is the stored one keeps its chunks and its
// upload; only its dates change, and it is announced like any processed file.
TEST_F(QueueTest, ContentUnchangedBehindANewDateKeepsItsIndex)
{
    const QUrl url = files[0];
    ProcessedFile stored = GatedProcessor::resultFor(url);
    stored.record.modifiedAt -= std::chrono::hours(1);
    stored.chunks[0].text = QStringLiteral("the stored chunk");
    resultOf(database.saveFile(stored.record, stored.chunks));
    resultOf(database.markUploaded(url.toLocalFile()));
    const FileRecord before = *resultOf(database.getFile(url.toLocalFile()));

    resultOf(queue->enqueue({url}));
    ASSERT_TRUE(resultOf(queue->queuedFiles()).contains(url));
    processor.openAll();
    resultOf(queue->processNext());
    ASSERT_TRUE(waitUntil([&] { return posted(true) == 1; }));

    const FileRecord after = *resultOf(database.getFile(url.toLocalFile()));
    EXPECT_EQ(after.modifiedAt,
              std::chrono::floor<std::chrono::milliseconds>(GatedProcessor::resultFor(url).record.modifiedAt));
    EXPECT_EQ(after.uploadedAt, before.uploadedAt);
    EXPECT_EQ(after.indexedAt, before.indexedAt);
    const auto chunks = resultOf(database.getChunks(url.toLocalFile()));
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].text, QStringLiteral("the stored chunk"));
    const auto announced = value<FileRecord>(recorder.last(names::fileProcessed)->userInfo, keys::fileRecord);
    ASSERT_TRUE(announced);
    EXPECT_TRUE(announced->uploadedAt);

    // Unchanged since: not taken again.
    resultOf(queue->enqueue({url}));
    EXPECT_FALSE(resultOf(queue->queuedFiles()).contains(url));
}

// A model that cannot be had fails no file: the files wait, nothing new starts, and the queue
// tries again after a while, later and later while it still cannot be had.
TEST_F(QueueTest, FilesWaitForAModelThatCannotBeHad)
{
    resultOf(queue->enqueue(range(0, 12)));
    resultOf(queue->processNext());
    ASSERT_TRUE(waitUntil([&] { return processor.heldCount() == 9; }));
    for (const QUrl& url : processor.held())
        processor.lackModel(url, QStringLiteral("the model hub cannot be reached"));
    ASSERT_TRUE(waitUntil([&] {
        const auto statistics = resultOf(queue->statistics());
        return statistics.queued == 12 && statistics.processing == 0;
    }));
    auto statistics = resultOf(queue->statistics());
    EXPECT_EQ(statistics.failed, 0);
    EXPECT_TRUE(statistics.waitingForModel);
    EXPECT_EQ(recorder.count(names::fileProcessed), 0);
    resultOf(queue->processNext());
    settle();
    EXPECT_EQ(processor.heldCount(), 0) << "nothing starts while the model cannot be had";

    // A minute later one round tries again; still nothing: it waits longer.
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingTimers() == 1; }));
    scheduler.advance(DocumentProcessingQueue::modelRetryInterval);
    ASSERT_TRUE(waitUntil([&] { return processor.heldCount() == 9; }));
    EXPECT_FALSE(resultOf(queue->statistics()).waitingForModel);
    for (const QUrl& url : processor.held())
        processor.lackModel(url, QStringLiteral("the model hub cannot be reached"));
    ASSERT_TRUE(waitUntil([&] { return resultOf(queue->statistics()).waitingForModel && scheduler.pendingTimers() == 1; }));
    scheduler.advance(DocumentProcessingQueue::modelRetryInterval);
    settle();
    EXPECT_EQ(processor.heldCount(), 0);
    scheduler.advance(DocumentProcessingQueue::modelRetryInterval);

    // The model comes: every file is indexed, none failed (the service starts the next files
    // as each ends).
    processor.openAll();
    ASSERT_TRUE(waitUntil([&] { return posted(true) == 9; }));
    resultOf(queue->processNext());
    ASSERT_TRUE(waitUntil([&] { return posted(true) == 12; }));
    EXPECT_EQ(posted(false), 0);
    EXPECT_FALSE(resultOf(queue->statistics()).waitingForModel);
}

TEST_F(QueueTest, ChangesAreTakenAfterFiveQuietMinutes)
{
    const auto armed = [&] { return waitUntil([&] { return scheduler.pendingTimers() == 1; }, 2000); };

    resultOf(queue->scheduleChange(files[0]));
    ASSERT_TRUE(armed());
    scheduler.advance(100s);
    resultOf(queue->scheduleChange(files[1]));
    ASSERT_TRUE(waitUntil([&] { return scheduler.nextFireTime() == scheduler.now() + 300s; }, 2000));

    // 300 seconds after the first change, but only 200 after the second: nothing yet.
    scheduler.advance(200s);
    settle();
    EXPECT_EQ(resultOf(queue->pendingChanges()).size(), 2);
    EXPECT_EQ(processor.totalCalls(), 0);

    // Both together, 300 seconds after the second; work starts since nothing is paused.
    scheduler.advance(100s);
    ASSERT_TRUE(waitUntil([&] { return processor.heldCount() == 2; }));
    EXPECT_TRUE(resultOf(queue->pendingChanges()).isEmpty());
}

TEST_F(QueueTest, ARemovedChangeIsNeverTakenAndAPauseHoldsChangesBack)
{
    resultOf(queue->scheduleChange(files[0]));
    resultOf(queue->scheduleChange(files[1]));
    resultOf(queue->removeFile(files[0]));
    paused = true;
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingTimers() == 1; }, 2000));
    scheduler.advance(300s);
    ASSERT_TRUE(waitUntil([&] { return resultOf(queue->queuedFiles()).size() == 1; }));

    // Paused: the change waits in the queue rather than running on battery.
    settle();
    EXPECT_EQ(resultOf(queue->queuedFiles()), QSet<QUrl>{files[1]});
    EXPECT_EQ(processor.totalCalls(), 0);
}
