// The whole document pipeline on a folder tree of its own: the scanner with the inotify
// watcher, the file processor (nine workers) with the fake embedder (1,024 floats per chunk),
// the processing queue and service, the document database on disk, and the upload service
// sending to a loopback server that accepts everything. Timers run in virtual time.
// - tenThousandSmallFiles: from the first full rescan until all 10,000 files (a few sentences
//   of prose each, one chunk) are stored ("files_per_s", "stored_s"), and until the server
//   has accepted them all ("uploaded_s"). Uploads start at 20 buffered files while files
//   arrive; what is left when processing ends goes 20 files per 60-second tick
//   ("upload_ticks", advanced one after another in virtual time).
// - changeToReindex: one indexed file edited; "virtual_s" is the time from the edit to its
//   re-indexing in the pipeline's own clock (the watcher's 5 s quiet period, then the queue's
//   300 s), "after_debounce_ms" the real time from the end of the debounce to the stored
//   record.
#include "api/client/Api.h"
#include "core/json/JsonCoding.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Log.h"
#include "documents/database/DocumentDatabase.h"
#include "documents/extraction/FileHandlers.h"
#include "documents/locations/DocumentLocationsManager.h"
#include "documents/pipeline/PipelineNotifications.h"
#include "documents/processing/FakeEmbedder.h"
#include "documents/processing/FileProcessor.h"
#include "documents/processing/PauseController.h"
#include "documents/processing/ProcessingService.h"
#include "documents/scanning/ScannerService.h"
#include "documents/uploading/UploadService.h"
#include "platform/filesystem/linux/InotifyFileSystemWatcher.h"
#include "platform/power/FakePowerStateMonitor.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <atomic>
#include <optional>

using namespace vx;
using namespace std::chrono_literals;
namespace names = vx::documentNotifications;
namespace keys = vx::documentNotifications::keys;

namespace {

const int fileCount = qEnvironmentVariableIsSet("VX_BENCH_FILES") ? qEnvironmentVariableIntValue("VX_BENCH_FILES") : 10'000;

// "tmp" is an excluded folder name, so the tree lives elsewhere.
QString scratchTemplate()
{
    for (const QString& base : {QStringLiteral("/dev/shm"), QDir::homePath()}) {
        const QFileInfo info(base);
        if (info.isDir() && info.isWritable())
            return base + QStringLiteral("/vextaro-bench-XXXXXX");
    }
    return QDir::tempPath() + QStringLiteral("/vextaro-bench-XXXXXX");
}

QByteArray prose(int seed)
{
    static const char* const sentences[] = {
        "The committee reviewed the quarterly budget and approved the new library building.",
        "Our garden produced more tomatoes this summer than in any year before.",
        "She wrote a long letter to her grandmother about the journey across the mountains.",
        "The museum will open a new exhibition about the history of printing next month.",
        "Every morning the baker prepares fresh bread before the town wakes up.",
    };
    QByteArray text;
    for (int i = 0; i < 4; ++i)
        text += QByteArray(sentences[(seed + i) % 5]) + " (" + QByteArray::number(seed) + ") ";
    return text;
}

// The loopback server behind the shared API client: accepts every document.
test::ScriptedHttpServer& server()
{
    static test::ScriptedHttpServer* instance = [] {
        auto* made = new test::ScriptedHttpServer;
        made->setHandler([](const test::RecordedRequest& request) {
            const Json body = json::parse(request.body);
            Json fulfilled = Json::array();
            for (const Json& document : body.at("documents"))
                fulfilled.push_back({{"fileHash", document.at("fileHash")}, {"filePath", document.at("filePath")}});
            const Json verdict = {{"fulfilled", fulfilled}, {"rejected", Json::array()}};
            return test::ScriptedResponse::json(201, QByteArray::fromStdString(verdict.dump()));
        });
        static QTemporaryFile info;
        info.open();
        info.write(QStringLiteral(R"({"API_ORIGIN":"%1"})").arg(made->url().toString(QUrl::StripTrailingSlash)).toUtf8());
        info.flush();
        qputenv("VEXTARO_INFO_FILE", info.fileName().toLocal8Bit());
        static const auto tokenProvider =
            API::installAccessTokenProvider([]() -> QCoro::Task<QString> { co_return QStringLiteral("bench-token"); });
        return made;
    }();
    return *instance;
}

// One pipeline over a tree, made in the application's order.
struct Pipeline {
    QTemporaryDir home{scratchTemplate()};
    QTemporaryDir data;
    test::VirtualScheduler scheduler;
    NotificationCenter center;
    InMemoryPreferences preferences;
    FakePowerStateMonitor power{true};
    FakeEmbedder embedder{1024};
    FileHandlerRegistry registry;
    std::optional<DocumentDatabase> database;
    InotifyFileSystemWatcher* watcher = nullptr;
    std::optional<DocumentLocationsManager> locations;
    std::optional<PauseController> pauseController;
    std::optional<ScannerService> scanner;
    std::optional<FileProcessor> processor;
    std::optional<ProcessingService> processing;
    std::optional<UploadService> uploads;
    std::atomic<int> processed{0};
    std::atomic<int> uploaded{0};
    std::vector<Subscription> counting;

    explicit Pipeline(int files)
    {
        for (int i = 0; i < files; ++i) {
            const QString path = home.filePath(QStringLiteral("Documents/folder%1/note%2.txt").arg(i % 50).arg(i));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(prose(i));
        }
        preferences.setStringArray(QStringLiteral("IndexingDirectories"), {home.filePath(QStringLiteral("Documents"))});
        database.emplace(data.filePath(QStringLiteral("documents.sqlite3")), scheduler);
        counting.push_back(center.observe(names::fileProcessed, [this](const Notification& notification) {
            processed += notification.userInfo.value(keys::success).toBool();
        }));
        counting.push_back(center.observe(names::uploadCompleted, [this](const Notification& notification) {
            uploaded += int(notification.userInfo.value(keys::fulfilled).value<UploadVerdicts>().size());
        }));
    }

    void start()
    {
        locations.emplace(preferences, home.path());
        pauseController.emplace(power, center);
        scanner.emplace(
            *locations, registry, center, [this](FileSystemWatcher::Callback callback, FileSystemWatcher::RescanHint hint) {
                auto made = std::make_unique<InotifyFileSystemWatcher>(std::move(callback), std::move(hint), scheduler);
                watcher = made.get();
                return made;
            });
        processor.emplace(embedder, registry, scheduler);
        processing.emplace(*processor, *database, embedder, *pauseController, center, scheduler);
        uploads.emplace(*database, center, scheduler);
    }

    ~Pipeline()
    {
        uploads.reset();
        processing.reset();
        processor.reset();
        scanner.reset();
    }
};

void tenThousandSmallFiles(benchmark::State& state)
{
    log::setSink([](const QString&) {});
    server();
    double stored = 0;
    double accepted = 0;
    int ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Pipeline pipeline(fileCount);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        pipeline.start();
        test::waitUntil(
            [&] {
                static QElapsedTimer report;
                if (qEnvironmentVariableIsSet("VX_BENCH_TRACE") && (!report.isValid() || report.elapsed() > 2000)) {
                    report.start();
                    const auto statistics = test::resultOf(pipeline.processing->queue().statistics());
                    std::fprintf(stderr, "processed %d queued %d processing %d failed %d\n", int(pipeline.processed),
                                 statistics.queued, statistics.processing, statistics.failed);
                }
                return pipeline.processed == fileCount;
            },
            600'000);
        stored = double(clock.nsecsElapsed()) / 1e9;
        // What the threshold did not send meanwhile goes 20 files per tick.
        ticks = 0;
        while (pipeline.uploaded < fileCount) {
            const int before = pipeline.uploaded;
            pipeline.scheduler.advance(60s);
            ++ticks;
            if (!test::waitUntil([&] { return pipeline.uploaded > before; }, 60'000))
                break;
        }
        accepted = double(clock.nsecsElapsed()) / 1e9;
        if (pipeline.processed != fileCount || pipeline.uploaded != fileCount)
            state.SkipWithError("not every file went through");
    }
    state.counters["files_per_s"] = double(fileCount) / stored;
    state.counters["stored_s"] = stored;
    state.counters["uploaded_s"] = accepted;
    state.counters["upload_ticks"] = ticks;
}
BENCHMARK(tenThousandSmallFiles)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void changeToReindex(benchmark::State& state)
{
    log::setSink([](const QString&) {});
    server();
    Pipeline pipeline(100);
    pipeline.start();
    test::waitUntil([&] { return pipeline.processed == 100; }, 60'000);
    double virtualSeconds = 0;
    double afterDebounce = 0;
    int round = 0;
    for (auto _ : state) {
        const int before = pipeline.processed;
        const QString path = pipeline.home.filePath(QStringLiteral("Documents/folder7/note7.txt"));
        {
            QFile file(path);
            file.open(QIODevice::Append);
            file.write(" " + prose(1000 + round++));
        }
        const TimePoint changed = pipeline.scheduler.now();
        // The watcher's quiet period, then the queue's. Each is waited for as its own timer:
        // the upload service's repeating timer is armed too, so the earliest timer says
        // nothing about them (once it fell within the watcher's five seconds, the watcher's
        // timer was armed only inside the advance, the change reached the queue after its
        // five minutes had been advanced, and it waited for virtual time that never came).
        const size_t armed = pipeline.scheduler.pendingTimers();
        test::waitUntil(
            [&] { return pipeline.watcher->pendingChangeCount() > 0 && pipeline.scheduler.pendingTimers() > armed; });
        pipeline.scheduler.advance(5s);
        test::waitUntil([&] {
            return !test::resultOf(pipeline.processing->queue().pendingChanges()).isEmpty()
                   && pipeline.scheduler.pendingTimers() > armed;
        });
        pipeline.scheduler.advance(299s);
        QElapsedTimer clock;
        clock.start();
        pipeline.scheduler.advance(1s);
        if (!test::waitUntil([&] { return pipeline.processed > before; }, 60'000)) {
            state.SkipWithError("a change was not indexed again");
            break;
        }
        afterDebounce = double(clock.nsecsElapsed()) / 1e6;
        if (qEnvironmentVariableIsSet("VX_BENCH_TRACE"))
            std::fprintf(stderr, "round %d: %.1f ms, virtual %.0f s\n", round, afterDebounce,
                         std::chrono::duration<double>(pipeline.scheduler.now() - changed).count());
        virtualSeconds = std::chrono::duration<double>(pipeline.scheduler.now() - changed).count();
        state.SetIterationTime(afterDebounce / 1000);
    }
    state.counters["virtual_s"] = virtualSeconds;
    state.counters["after_debounce_ms"] = afterDebounce;
}
BENCHMARK(changeToReindex)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
