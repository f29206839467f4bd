// The pause controller with a fake power monitor, and the processing service's answers to the
// pipeline's notifications.

#include "tests/documents/support/PipelineSupport.h"

#include "core/runtime/Log.h"
#include "documents/database/DocumentDatabase.h"
#include "documents/pipeline/PipelineNotifications.h"
#include "documents/processing/FakeEmbedder.h"
#include "documents/processing/PauseController.h"
#include "documents/processing/ProcessingService.h"
#include "platform/power/FakePowerStateMonitor.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;
namespace names = vx::documentNotifications;
namespace keys = vx::documentNotifications::keys;

namespace {

QVariantMap pauseState(bool manual, bool savePower, bool bypassed, bool paused)
{
    return {{keys::isManuallyPaused, manual},
            {keys::shouldSavePower, savePower},
            {keys::powerSavingBypassed, bypassed},
            {keys::isPaused, paused}};
}

} // namespace

TEST(PauseController, EveryEventPostsTheFullState)
{
    enum class Event { pause, resume, unplug, plugIn };
    struct Row {
        const char* name;
        bool startsPluggedIn;
        std::vector<Event> events;
        QVariantMap last; // the last posted state
        int posts;        // including the one at creation
    };
    const std::vector<Row> rows = {
        {"creation on AC", true, {}, pauseState(false, false, false, false), 1},
        {"creation on battery", false, {}, pauseState(false, true, false, true), 1},
        {"pause while paused by hand changes nothing but posts",
         true,
         {Event::pause, Event::pause},
         pauseState(true, false, false, true),
         3},
        {"resume on AC sets the bypass", true, {Event::resume}, pauseState(false, false, true, false), 2},
        {"... which unplugging clears again: paused on battery",
         true,
         {Event::resume, Event::unplug},
         pauseState(false, true, false, true),
         3},
        {"resume on battery lets indexing run", false, {Event::resume}, pauseState(false, true, true, false), 2},
        {"... until the power source changes twice",
         false,
         {Event::resume, Event::plugIn, Event::unplug},
         pauseState(false, true, false, true),
         4},
        {"pause after a resume on battery keeps the bypass",
         false,
         {Event::resume, Event::pause},
         pauseState(true, true, true, true),
         3},
        {"... and a later resume runs at once",
         false,
         {Event::resume, Event::pause, Event::resume},
         pauseState(false, true, true, false),
         4},
        {"a power report without a change neither clears nor posts",
         false,
         {Event::resume, Event::unplug},
         pauseState(false, true, true, false),
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NotificationCenter center;
        NotificationRecorder recorder(center, {names::pauseStateChanged});
        FakePowerStateMonitor power(row.startsPluggedIn);
        PauseController controller(power, center);
        QSignalSpy pausedChanges(&controller, &PauseController::isPausedChanged);
        for (const Event event : row.events) {
            switch (event) {
            case Event::pause:
                controller.pause();
                break;
            case Event::resume:
                controller.resume();
                break;
            case Event::unplug:
                power.setPluggedIn(false);
                break;
            case Event::plugIn:
                power.setPluggedIn(true);
                break;
            }
        }
        ASSERT_EQ(recorder.count(names::pauseStateChanged), row.posts);
        const Notification last = *recorder.last(names::pauseStateChanged);
        EXPECT_EQ(last.userInfo, row.last);
        EXPECT_FALSE(last.object.isValid());
        EXPECT_EQ(controller.isPaused(), row.last.value(keys::isPaused).toBool());
        EXPECT_EQ(controller.powerSavingBypassed(), row.last.value(keys::powerSavingBypassed).toBool());
        // Observers of isPaused hear of real changes only.
        bool shown = !row.startsPluggedIn;
        int changes = 0;
        for (const Notification& posted : recorder.all(names::pauseStateChanged).mid(1)) {
            const bool now = posted.userInfo.value(keys::isPaused).toBool();
            changes += now != shown;
            shown = now;
        }
        EXPECT_EQ(pausedChanges.size(), changes);
    }
}

namespace {

class ServiceTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    VirtualScheduler scheduler;
    NotificationCenter center;
    DocumentDatabase database{folder.filePath(QStringLiteral("documents.sqlite3")), scheduler};
    FakeEmbedder embedder;
    GatedProcessor processor;
    FakePowerStateMonitor power{true};
    PauseController pauseController{power, center};
    std::optional<ProcessingService> service;
    std::vector<QUrl> files;

    void SetUp() override
    {
        for (int i = 0; i < 12; ++i)
            files.push_back(QUrl::fromLocalFile(writeTextFile(folder.path(), QStringLiteral("f%1.txt").arg(i), "text")));
        service.emplace(processor, database, embedder, pauseController, center, scheduler);
    }

    void TearDown() override
    {
        processor.openAll();
        service.reset();
    }

    DocumentProcessingQueue& queue() { return service->queue(); }

    QList<QUrl> list(int count) const { return QList<QUrl>(files.begin(), files.begin() + count); }

    void discover(const QList<QUrl>& urls)
    {
        center.post(names::filesDiscovered, {{keys::urls, QVariant::fromValue(urls)}});
    }

    // Waits for the queue to hold `queued` and run `processing` files.
    bool queueReaches(int queued, int processing)
    {
        return waitUntil(
            [&] {
                const auto statistics = resultOf(queue().statistics());
                return statistics.queued == queued && statistics.processing == processing;
            },
            5000);
    }
};

} // namespace

TEST_F(ServiceTest, DiscoveredFilesAreQueuedAndStartUnlessPaused)
{
    pauseController.pause();
    discover(list(12));
    ASSERT_TRUE(queueReaches(12, 0));

    // An empty list or a list of another type does nothing.
    discover({});
    center.post(names::filesDiscovered, {{keys::urls, QStringLiteral("file:///x")}});

    // Resuming posts isPaused false: up to nine start.
    pauseController.resume();
    ASSERT_TRUE(queueReaches(3, 9));

    // A finished file lets the next one start; none starts while paused.
    pauseController.pause();
    ASSERT_TRUE(queueReaches(12, 0));
    processor.succeedAll(); // the cancelled runs end without effect
    pauseController.resume();
    ASSERT_TRUE(queueReaches(3, 9));
    ASSERT_TRUE(waitUntil([&] { return processor.heldCount() == 9; }));
    processor.succeed(processor.held().first());
    ASSERT_TRUE(queueReaches(2, 9));
}

TEST_F(ServiceTest, APauseStateWithoutIsPausedLetsWorkContinue)
{
    pauseController.pause();
    discover(list(4));
    ASSERT_TRUE(queueReaches(4, 0));
    center.post(names::pauseStateChanged, {});
    ASSERT_TRUE(queueReaches(0, 4));
    center.post(names::pauseStateChanged, {{keys::isPaused, true}});
    ASSERT_TRUE(queueReaches(4, 0));
    center.post(names::pauseStateChanged, {{keys::isPaused, QStringLiteral("yes")}});
    ASSERT_TRUE(queueReaches(0, 4));
}

TEST_F(ServiceTest, AFinishedFileStartsNothingWhilePaused)
{
    discover(list(10));
    ASSERT_TRUE(queueReaches(1, 9));
    pauseController.pause();
    ASSERT_TRUE(queueReaches(10, 0));
    // A file processed elsewhere while paused: nothing starts.
    const int calls = processor.totalCalls();
    center.post(names::fileProcessed, {{keys::success, false}});
    EXPECT_FALSE(waitUntil([&] { return processor.totalCalls() > calls; }, 300));
    EXPECT_TRUE(queueReaches(10, 0));
}

TEST_F(ServiceTest, ChangesAreDebouncedAndDeletionsTakeEffectAtOnce)
{
    struct Row {
        const char* name;
        QVariantMap userInfo;
        bool pending;
    };
    const std::vector<Row> rows = {
        {"created", {{keys::url, files[0]}, {keys::kind, QStringLiteral("created")}}, true},
        {"modified", {{keys::url, files[1]}, {keys::kind, QStringLiteral("modified")}}, true},
        {"without a kind", {{keys::url, files[2]}}, true},
        {"with an unknown kind", {{keys::url, files[3]}, {keys::kind, QStringLiteral("renamed")}}, true},
        {"with a kind of another type", {{keys::url, files[4]}, {keys::kind, 3}}, true},
        {"without a URL", {{keys::kind, QStringLiteral("modified")}}, false},
    };
    QSet<QUrl> expected;
    for (const Row& row : rows) {
        center.post(names::fileChanged, row.userInfo);
        if (row.pending)
            expected.insert(row.userInfo.value(keys::url).toUrl());
    }
    ASSERT_TRUE(waitUntil([&] { return resultOf(queue().pendingChanges()) == expected; }));

    // A deletion removes the file at once, from the pending changes too, and starts nothing.
    ProcessedFile stored = GatedProcessor::resultFor(files[0]);
    resultOf(database.saveFile(stored.record, stored.chunks));
    center.post(names::fileChanged, {{keys::url, files[0]}, {keys::kind, QStringLiteral("deleted")}});
    expected.remove(files[0]);
    ASSERT_TRUE(waitUntil([&] { return resultOf(queue().pendingChanges()) == expected; }));
    EXPECT_FALSE(resultOf(database.getFile(files[0].toLocalFile())));
    EXPECT_EQ(processor.totalCalls(), 0);

    // Five quiet minutes later they are queued and started.
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingTimers() == 1; }, 2000));
    scheduler.advance(300s);
    EXPECT_TRUE(queueReaches(0, 4));
}

TEST_F(ServiceTest, ObserversPrintTheirNotification)
{
    QStringList lines;
    std::mutex mutex;
    log::setSink([&](const QString& line) {
        std::lock_guard lock(mutex);
        lines.append(line);
    });
    pauseController.pause();
    discover(list(1));
    center.post(names::fileChanged, {{keys::url, files[5]}, {keys::kind, QStringLiteral("modified")}});
    center.post(names::fileProcessed, {{keys::success, false}});
    log::setSink({});
    ASSERT_TRUE(queueReaches(1, 0));

    const QString expected[] = {
        QStringLiteral("pauseStateChanged: {name = documents.pauseStateChanged; userInfo = {isManuallyPaused = 1; "
                       "isPaused = 1; powerSavingBypassed = 0; shouldSavePower = 0}}"),
        QStringLiteral("filesDiscovered: {name = documents.filesDiscovered; userInfo = {urls = (%1)}}")
            .arg(files[0].toString(QUrl::FullyEncoded)),
        QStringLiteral("fileChanged: {name = documents.fileChanged; userInfo = {kind = modified; url = %1}}")
            .arg(files[5].toString(QUrl::FullyEncoded)),
    };
    std::lock_guard lock(mutex);
    EXPECT_EQ(lines, QStringList(std::begin(expected), std::end(expected)));
}

// What was deleted or moved away while the application was closed leaves the index when it
// starts: nothing would ever report those files again.
TEST(ProcessingServiceStart, RecordsOfFilesGoneWhileClosedAreRemoved)
{
    QTemporaryDir folder;
    VirtualScheduler scheduler;
    NotificationCenter center;
    DocumentDatabase database{folder.filePath(QStringLiteral("documents.sqlite3")), scheduler};
    FakeEmbedder embedder;
    GatedProcessor processor;
    FakePowerStateMonitor power{true};
    PauseController pauseController{power, center};

    QStringList kept, gone;
    for (int i = 0; i < 6; ++i) {
        const QString path = writeTextFile(folder.path(), QStringLiteral("sub/f%1.txt").arg(i), "text");
        const ProcessedFile stored = GatedProcessor::resultFor(QUrl::fromLocalFile(path));
        resultOf(database.saveFile(stored.record, stored.chunks));
        (i % 2 ? gone : kept).append(path);
    }
    QFile::remove(gone[0]);
    ASSERT_TRUE(QFile::rename(gone[1], folder.filePath(QStringLiteral("moved-out.txt"))));
    QFile::remove(gone[2]);
    ASSERT_TRUE(QDir().mkpath(gone[2])); // a folder now stands there

    std::optional<ProcessingService> service;
    service.emplace(processor, database, embedder, pauseController, center, scheduler);
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const QString& path : gone)
                if (resultOf(database.getFile(path)))
                    return false;
            return true;
        },
        10'000));
    for (const QString& path : kept)
        EXPECT_TRUE(resultOf(database.getFile(path))) << path.toStdString();
    EXPECT_EQ(resultOf(database.fileCount()), 3);
    service.reset();
}
