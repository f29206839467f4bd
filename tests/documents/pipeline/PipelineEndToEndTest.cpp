// The whole pipeline on a temporary home: real folders watched through inotify, the real file
// processor with the fake embedder, a real database, the loopback server, virtual time.

#include "tests/documents/support/DocumentFixtures.h"
#include "tests/documents/support/PipelineSupport.h"

#include "core/json/JsonCoding.h"
#include "core/preferences/InMemoryPreferences.h"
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
#include "tests/api/SharedAPIServer.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;
namespace names = vx::documentNotifications;
namespace keys = vx::documentNotifications::keys;

namespace {

const QByteArray wordNamespace = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
const QByteArray officeNamespaces =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")";

QByteArray wordDocument(const QString& text)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )" + wordNamespace
           + "><w:body><w:p><w:r><w:t>" + text.toUtf8() + "</w:t></w:r></w:p></w:body></w:document>";
}

QByteArray openDocumentText(const QString& text)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )" + officeNamespaces
           + R"( office:version="1.2"><office:body><office:text><text:p>)" + text.toUtf8()
           + "</text:p></office:text></office:body></office:document-content>";
}

QStringList wrappedPage(const QString& text)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ')) {
        if (line.size() + word.size() > 60) {
            lines.append(line);
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    lines.append(line);
    return lines;
}

QSet<QString> pathsOf(const QList<QUrl>& urls)
{
    QSet<QString> paths;
    for (const QUrl& url : urls)
        paths.insert(url.toLocalFile());
    return paths;
}

// Fulfils every document and remembers what came, by path and hash.
struct Server {
    std::mutex mutex;
    QList<std::pair<QString, QString>> received;

    ScriptedResponse answer(const RecordedRequest& request)
    {
        Json fulfilled = Json::array();
        std::lock_guard lock(mutex);
        const Json body = json::parse(request.body);
        for (const Json& document : body.at("documents")) {
            received.append({QString::fromStdString(document.at("filePath").get<std::string>()),
                             QString::fromStdString(document.at("fileHash").get<std::string>())});
            fulfilled.push_back({{"fileHash", document.at("fileHash")}, {"filePath", document.at("filePath")}});
        }
        const Json verdict = {{"fulfilled", fulfilled}, {"rejected", Json::array()}};
        return ScriptedResponse::json(201, QByteArray::fromStdString(verdict.dump()));
    }
    QSet<QString> paths()
    {
        std::lock_guard lock(mutex);
        QSet<QString> result;
        for (const auto& item : received)
            result.insert(item.first);
        return result;
    }
};

class PipelineEndToEnd : public ::testing::Test {
protected:
    QTemporaryDir home{scratchTemplate()};
    QTemporaryDir data;
    VirtualScheduler scheduler;
    NotificationCenter center;
    NotificationRecorder recorder{center,
                                  {names::foldersUpdated, names::filesDiscovered, names::fileChanged,
                                   names::pauseStateChanged, names::fileProcessed, names::uploadCompleted}};
    InMemoryPreferences preferences;
    FakePowerStateMonitor power{true};
    FakeEmbedder embedder;
    FileHandlerRegistry registry;
    DocumentDatabase database{data.filePath(QStringLiteral("documents.sqlite3")), scheduler};
    std::shared_ptr<Server> server = std::make_shared<Server>();
    InotifyFileSystemWatcher* watcher = nullptr;

    // Made in the application's order.
    std::optional<DocumentLocationsManager> locations;
    std::optional<PauseController> pauseController;
    std::optional<ScannerService> scanner;
    std::optional<FileProcessor> processor;
    std::optional<ProcessingService> processing;
    std::optional<UploadService> uploads;

    void SetUp() override
    {
        sharedAPIServer().setHandler([server = server](const RecordedRequest& request) { return server->answer(request); });
    }

    void TearDown() override
    {
        uploads.reset();
        processing.reset();
        processor.reset();
        scanner.reset();
        pauseController.reset();
        sharedAPIServer().setHandler({});
    }

    void startPipeline()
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
        processing.emplace(*processor, database, embedder, *pauseController, center, scheduler);
        uploads.emplace(database, center, scheduler);
    }

    QString path(const QString& relative) const { return home.filePath(relative); }

    int processedOK() const
    {
        int count = 0;
        for (const Notification& notification : recorder.all(names::fileProcessed))
            count += notification.userInfo.value(keys::success).toBool();
        return count;
    }

    // Waits until the watcher holds `count` changed paths, then lets its quiet period pass.
    void deliverChanges(qsizetype count)
    {
        ASSERT_TRUE(waitUntil([&] { return watcher->pendingChangeCount() >= count; }));
        ASSERT_TRUE(waitUntil([&] {
            return scheduler.nextFireTime()
                   && *scheduler.nextFireTime() <= scheduler.now() + InotifyFileSystemWatcher::debounceInterval;
        }));
        // Late events of the same edits push the delivery back; let them arrive first.
        QThread::msleep(100);
        QCoreApplication::processEvents();
        scheduler.advance(InotifyFileSystemWatcher::debounceInterval);
    }

    QString storedHash(const QString& relative)
    {
        const auto record = resultOf(database.getFile(path(relative)));
        return record ? record->hash : QString();
    }

    void appendProse(const QString& relative, int seed)
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(" " + prose(3, seed).toUtf8());
    }
};

} // namespace

TEST_F(PipelineEndToEnd, FromFoldersToServerAndBack)
{
    // The tree: prose in text, markdown, PDF and office files, and things that are not indexed.
    QDir(home.path()).mkpath(QStringLiteral("Documents/Reports/2025"));
    QDir(home.path()).mkpath(QStringLiteral("Work"));
    const QStringList indexed = {
        writeTextFile(home.path(), QStringLiteral("Documents/notes.txt"), prose(4, 1).toUtf8()),
        writeTextFile(home.path(), QStringLiteral("Documents/readme.md"), ("# Readme\n\n" + prose(5, 2)).toUtf8()),
        writeTextFile(home.path(), QStringLiteral("Documents/Reports/2025/summary.txt"), prose(6, 3).toUtf8()),
        writePDF(home, QStringLiteral("Documents/Reports/report.pdf"),
                 {wrappedPage(prose(4, 4)).join(u'\n'), wrappedPage(prose(4, 5)).join(u'\n')}),
        writeZip(home, QStringLiteral("Documents/letter.docx"), docxEntries(wordDocument(prose(4, 6)))),
        writeZip(home, QStringLiteral("Documents/essay.odt"),
                 openDocumentEntries("application/vnd.oasis.opendocument.text", openDocumentText(prose(4, 7)))),
        writeTextFile(home.path(), QStringLiteral("Work/plan.md"), prose(4, 8).toUtf8()),
        writeTextFile(home.path(), QStringLiteral("Work/old-name.txt"), prose(4, 9).toUtf8()),
        writeTextFile(home.path(), QStringLiteral("Work/obsolete.txt"), prose(4, 10).toUtf8()),
    };
    writeTextFile(home.path(), QStringLiteral("Documents/.draft.txt"), prose(4, 11).toUtf8());
    writeTextFile(home.path(), QStringLiteral("Documents/node_modules/pkg/readme.md"), prose(4, 12).toUtf8());
    writeTextFile(home.path(), QStringLiteral("Documents/settings.json"), "{}");
    preferences.setStringArray(QStringLiteral("IndexingDirectories"),
                               {path(QStringLiteral("Documents")), path(QStringLiteral("Work/"))});

    startPipeline();

    // Discovered, processed, stored.
    ASSERT_TRUE(waitUntil([&] { return processedOK() == indexed.size(); }, 30000));
    EXPECT_EQ(pathsOf(recorder.last(names::foldersUpdated)->userInfo.value(keys::directories).value<QList<QUrl>>()),
              (QSet<QString>{path(QStringLiteral("Documents")), path(QStringLiteral("Work"))}));
    QSet<QString> discovered;
    for (const Notification& notification : recorder.all(names::filesDiscovered))
        discovered.unite(pathsOf(notification.userInfo.value(keys::urls).value<QList<QUrl>>()));
    EXPECT_EQ(discovered, QSet<QString>(indexed.cbegin(), indexed.cend()));
    EXPECT_EQ(resultOf(database.fileCount()), indexed.size());
    for (const Notification& notification : recorder.all(names::fileProcessed)) {
        const auto record = names::value<FileRecord>(notification.userInfo, keys::fileRecord);
        ASSERT_TRUE(record);
        const auto chunks = resultOf(database.getChunks(record->path));
        ASSERT_FALSE(chunks.empty());
        for (const ChunkRecord& chunk : chunks)
            EXPECT_EQ(chunk.embedding.floats(), embedder.vectorFor(chunk.text));
    }
    EXPECT_EQ(resultOf(database.getChunks(path(QStringLiteral("Documents/Reports/report.pdf"))))[0].index.type,
              ChunkIndexType::page);

    // Fewer than twenty: uploaded at the next tick, then marked.
    scheduler.advance(60s);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::uploadCompleted) == 1; }));
    EXPECT_TRUE(resultOf(database.pendingUploads()).empty());
    EXPECT_EQ(server->paths(), QSet<QString>(indexed.cbegin(), indexed.cend()));
    EXPECT_EQ(recorder.last(names::uploadCompleted)->userInfo.value(keys::fulfilled).value<UploadVerdicts>().size(),
              size_t(indexed.size()));

    // One file edited, one deleted, one moved.
    recorder.clear();
    const QString notesHash = storedHash(QStringLiteral("Documents/notes.txt"));
    appendProse(QStringLiteral("Documents/notes.txt"), 20);
    QFile::remove(path(QStringLiteral("Work/obsolete.txt")));
    QFile::rename(path(QStringLiteral("Work/old-name.txt")), path(QStringLiteral("Work/new-name.txt")));
    deliverChanges(4);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::fileChanged) == 4; }));
    QSet<std::pair<QString, QString>> changes;
    for (const Notification& notification : recorder.all(names::fileChanged))
        changes.insert({notification.userInfo.value(keys::url).toUrl().toLocalFile(),
                        notification.userInfo.value(keys::kind).toString()});
    EXPECT_EQ(changes,
              (QSet<std::pair<QString, QString>>{{path(QStringLiteral("Documents/notes.txt")), QStringLiteral("modified")},
                                                 {path(QStringLiteral("Work/obsolete.txt")), QStringLiteral("deleted")},
                                                 {path(QStringLiteral("Work/old-name.txt")), QStringLiteral("deleted")},
                                                 {path(QStringLiteral("Work/new-name.txt")), QStringLiteral("modified")}}));
    // Deletions at once; changes after five quiet minutes.
    ASSERT_TRUE(waitUntil([&] {
        return storedHash(QStringLiteral("Work/obsolete.txt")).isEmpty()
               && storedHash(QStringLiteral("Work/old-name.txt")).isEmpty();
    }));
    EXPECT_EQ(storedHash(QStringLiteral("Documents/notes.txt")), notesHash);
    ASSERT_TRUE(waitUntil([&] { return resultOf(processing->queue().pendingChanges()).size() == 2; }));
    scheduler.advance(300s);
    ASSERT_TRUE(waitUntil([&] { return processedOK() == 2; }, 20000));
    EXPECT_NE(storedHash(QStringLiteral("Documents/notes.txt")), notesHash);
    EXPECT_FALSE(storedHash(QStringLiteral("Work/new-name.txt")).isEmpty());
    EXPECT_EQ(resultOf(database.fileCount()), indexed.size() - 1);
    scheduler.advance(60s);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::uploadCompleted) == 1; }));
    EXPECT_TRUE(resultOf(database.pendingUploads()).empty());

    // A folder taken out of the list: announced, and no longer watched.
    recorder.clear();
    locations->removeDirectory(QUrl::fromLocalFile(path(QStringLiteral("Work"))));
    // The new watcher runs once the rescan announces what it found.
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::filesDiscovered) >= 1 && !scanner->isScanning(); }));
    ASSERT_EQ(recorder.count(names::foldersUpdated), 1);
    EXPECT_EQ(pathsOf(recorder.last(names::foldersUpdated)->userInfo.value(keys::directories).value<QList<QUrl>>()),
              QSet<QString>{path(QStringLiteral("Documents"))});
    EXPECT_EQ(scanner->watchedDirectories(), QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("Documents")))});

    // On battery: a change waits, even when its quiet period ends; back on AC it is indexed.
    recorder.clear();
    power.setPluggedIn(false);
    ASSERT_EQ(recorder.count(names::pauseStateChanged), 1);
    EXPECT_EQ(recorder.last(names::pauseStateChanged)->userInfo, (QVariantMap{{keys::isManuallyPaused, false},
                                                                              {keys::shouldSavePower, true},
                                                                              {keys::powerSavingBypassed, false},
                                                                              {keys::isPaused, true}}));
    const QString readmeHash = storedHash(QStringLiteral("Documents/readme.md"));
    appendProse(QStringLiteral("Documents/readme.md"), 21);
    deliverChanges(1);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::fileChanged) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return resultOf(processing->queue().pendingChanges()).size() == 1; }));
    scheduler.advance(300s);
    ASSERT_TRUE(waitUntil([&] { return resultOf(processing->queue().statistics()).queued == 1; }));
    EXPECT_EQ(processedOK(), 0);
    EXPECT_EQ(storedHash(QStringLiteral("Documents/readme.md")), readmeHash);

    power.setPluggedIn(true);
    EXPECT_EQ(recorder.last(names::pauseStateChanged)->userInfo.value(keys::isPaused), false);
    ASSERT_TRUE(waitUntil([&] { return processedOK() == 1; }, 20000));
    EXPECT_NE(storedHash(QStringLiteral("Documents/readme.md")), readmeHash);
    scheduler.advance(60s);
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::uploadCompleted) == 1; }));
    EXPECT_TRUE(resultOf(database.pendingUploads()).empty());
}
