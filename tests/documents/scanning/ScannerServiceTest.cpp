// The scanner over real folder trees, with a fake watcher that the test drives.

#include "tests/documents/support/PipelineSupport.h"

#include "core/preferences/InMemoryPreferences.h"
#include "documents/extraction/FileHandlers.h"
#include "documents/locations/DocumentLocationsManager.h"
#include "documents/pipeline/PipelineNotifications.h"
#include "documents/scanning/ScannerService.h"
#include "platform/filesystem/FakeWatchers.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace vx;
using namespace vx::test;
namespace names = vx::documentNotifications;
namespace keys = vx::documentNotifications::keys;

namespace {

// The scanner owns its watcher; the test keeps the fake behind it to drive it.
class ForwardingWatcher final : public FileSystemWatcher {
public:
    explicit ForwardingWatcher(std::shared_ptr<FakeFileSystemWatcher> fake) : fake_(std::move(fake)) {}
    QCoro::Task<void> start(QStringList paths) override { return fake_->start(std::move(paths)); }
    QCoro::Task<void> stop() override { return fake_->stop(); }

private:
    std::shared_ptr<FakeFileSystemWatcher> fake_;
};

class ScannerTest : public ::testing::Test {
protected:
    QTemporaryDir root{scratchTemplate()};
    QString home = root.filePath(QStringLiteral("home"));
    InMemoryPreferences preferences;
    std::optional<DocumentLocationsManager> locations;
    FileHandlerRegistry registry;
    NotificationCenter center;
    NotificationRecorder recorder{center, {names::foldersUpdated, names::filesDiscovered, names::fileChanged}};
    std::vector<std::shared_ptr<FakeFileSystemWatcher>> watchers;
    std::optional<ScannerService> scanner;

    void SetUp() override { QDir().mkpath(home); }
    void TearDown() override { scanner.reset(); }

    void start(const QStringList& folders)
    {
        QStringList paths;
        for (const QString& folder : folders)
            paths.append(QDir(home).filePath(folder));
        preferences.setStringArray(QStringLiteral("IndexingDirectories"), paths);
        locations.emplace(preferences, home);
        scanner.emplace(
            *locations, registry, center, [this](FileSystemWatcher::Callback callback, FileSystemWatcher::RescanHint hint) {
                watchers.push_back(std::make_shared<FakeFileSystemWatcher>(std::move(callback), std::move(hint)));
                return std::make_unique<ForwardingWatcher>(watchers.back());
            });
        ASSERT_TRUE(rescanned(1));
    }

    // Waits for the `count`th full rescan to end.
    bool rescanned(int count)
    {
        return waitUntil([&] { return recorder.count(names::foldersUpdated) >= count && !scanner->isScanning(); });
    }

    QString path(const QString& relative) const { return QDir(home).filePath(relative); }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }

    QList<QList<QUrl>> discoveries() const
    {
        QList<QList<QUrl>> lists;
        for (const Notification& notification : recorder.all(names::filesDiscovered))
            lists.append(notification.userInfo.value(keys::urls).value<QList<QUrl>>());
        return lists;
    }

    QList<std::pair<QString, QString>> changes() const
    {
        QList<std::pair<QString, QString>> list;
        for (const Notification& notification : recorder.all(names::fileChanged))
            list.append({notification.userInfo.value(keys::url).toUrl().toLocalFile(),
                         notification.userInfo.value(keys::kind).toString()});
        return list;
    }
};

} // namespace

TEST_F(ScannerTest, WithoutValidFoldersNothingIsWatchedOrDiscovered)
{
    locations.emplace(preferences, home);
    scanner.emplace(*locations, registry, center,
                    [this](FileSystemWatcher::Callback callback, FileSystemWatcher::RescanHint hint) {
                        watchers.push_back(std::make_shared<FakeFileSystemWatcher>(std::move(callback), std::move(hint)));
                        return std::make_unique<ForwardingWatcher>(watchers.back());
                    });
    QSignalSpy scanning(&*scanner, &ScannerService::isScanningChanged);
    ASSERT_TRUE(rescanned(1));

    const Notification updated = *recorder.last(names::foldersUpdated);
    EXPECT_EQ(updated.userInfo, (QVariantMap{{keys::directories, QVariant::fromValue(QList<QUrl>())}}));
    EXPECT_TRUE(watchers.empty());
    EXPECT_EQ(recorder.count(names::filesDiscovered), 0);
    ASSERT_EQ(scanning.size(), 2);
    EXPECT_TRUE(scanning[0][0].toBool());
    EXPECT_FALSE(scanning[1][0].toBool());
}

TEST_F(ScannerTest, FoldersAreAnnouncedInSlicesThatNeverMixFolders)
{
    for (int i = 0; i < 450; ++i)
        writeTextFile(home, QStringLiteral("Big/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
    for (int i = 0; i < 3; ++i)
        writeTextFile(home, QStringLiteral("Small/s%1.md").arg(i), "x");
    QDir().mkpath(path(QStringLiteral("Empty")));
    start({QStringLiteral("Big"), QStringLiteral("Small"), QStringLiteral("Empty")});

    QMap<QString, QList<qsizetype>> slices;
    for (const QList<QUrl>& list : discoveries()) {
        ASSERT_FALSE(list.isEmpty());
        const QString folder = QFileInfo(list.first().toLocalFile()).path();
        for (const QUrl& item : list)
            EXPECT_EQ(QFileInfo(item.toLocalFile()).path(), folder);
        slices[QFileInfo(folder).fileName()].append(list.size());
    }
    EXPECT_EQ(slices.value(QStringLiteral("Big")), (QList<qsizetype>{200, 200, 50}));
    EXPECT_EQ(slices.value(QStringLiteral("Small")), QList<qsizetype>{3});
    EXPECT_FALSE(slices.contains(QStringLiteral("Empty")));

    ASSERT_EQ(watchers.size(), 1u);
    QStringList watched = watchers[0]->paths();
    watched.sort();
    EXPECT_EQ(watched,
              (QStringList{path(QStringLiteral("Big")), path(QStringLiteral("Empty")), path(QStringLiteral("Small"))}));
    const auto updated = recorder.last(names::foldersUpdated)->userInfo.value(keys::directories).value<QList<QUrl>>();
    EXPECT_EQ(updated, scanner->watchedDirectories());
    EXPECT_EQ(updated.size(), 3);
}

TEST_F(ScannerTest, EveryChangeOfTheFolderListRescansAndRestartsTheWatcher)
{
    writeTextFile(home, QStringLiteral("Notes/a.txt"), "a");
    writeTextFile(home, QStringLiteral("Papers/b.pdf"), "%PDF");
    start({QStringLiteral("Notes")});
    QSignalSpy watched(&*scanner, &ScannerService::watchedDirectoriesChanged);

    locations->addDirectory(url(QStringLiteral("Papers")));
    ASSERT_TRUE(rescanned(2));
    ASSERT_EQ(watchers.size(), 2u);
    EXPECT_FALSE(watchers[0]->isRunning());
    EXPECT_EQ(watchers[1]->paths().size(), 2);
    EXPECT_EQ(watched.size(), 1);

    // A folder that fails its check: the same valid folders, no observer told, yet the
    // watcher is made again and every file announced again.
    recorder.clear();
    locations->addDirectory(url(QStringLiteral("Missing")));
    ASSERT_TRUE(rescanned(1));
    EXPECT_EQ(watched.size(), 1);
    ASSERT_EQ(watchers.size(), 3u);
    EXPECT_FALSE(watchers[1]->isRunning());
    EXPECT_TRUE(watchers[2]->isRunning());
    EXPECT_EQ(discoveries().size(), 2);

    // The last folder removed: the watcher stops and none takes its place.
    recorder.clear();
    locations->removeDirectory(url(QStringLiteral("Notes")));
    locations->removeDirectory(url(QStringLiteral("Papers")));
    ASSERT_TRUE(waitUntil([&] {
        return !recorder.all(names::foldersUpdated).isEmpty()
               && recorder.last(names::foldersUpdated)->userInfo.value(keys::directories).value<QList<QUrl>>().isEmpty()
               && !scanner->isScanning();
    }));
    EXPECT_FALSE(watchers.back()->isRunning());
    EXPECT_TRUE(scanner->watchedDirectories().isEmpty());
}

TEST_F(ScannerTest, AFolderAddedDuringARescanIsScannedRightAfterIt)
{
    writeTextFile(home, QStringLiteral("First/a.txt"), "a");
    writeTextFile(home, QStringLiteral("Second/b.txt"), "b");
    start({});
    recorder.clear();

    // While the rescan for the first folder runs, the second is added.
    bool added = false;
    Subscription addSecond = center.observe(names::foldersUpdated, [&](const Notification&) {
        if (!std::exchange(added, true))
            locations->addDirectory(url(QStringLiteral("Second")));
    });
    locations->addDirectory(url(QStringLiteral("First")));
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::foldersUpdated) == 2 && !scanner->isScanning(); }));
    EXPECT_EQ(recorder.all(names::foldersUpdated)[0].userInfo.value(keys::directories).value<QList<QUrl>>(),
              QList<QUrl>{url(QStringLiteral("First"))});
    EXPECT_EQ(recorder.all(names::foldersUpdated)[1].userInfo.value(keys::directories).value<QList<QUrl>>().size(), 2);
    bool secondFound = false;
    for (const QList<QUrl>& list : discoveries())
        secondFound = secondFound || list.contains(url(QStringLiteral("Second/b.txt")));
    EXPECT_TRUE(secondFound);
    EXPECT_EQ(watchers.back()->paths().size(), 2);
}

TEST_F(ScannerTest, RescanHintsListTheFolderOnceEvenWhenEmpty)
{
    for (int i = 0; i < 250; ++i)
        writeTextFile(home, QStringLiteral("Docs/sub/f%1.txt").arg(i), "x");
    QDir().mkpath(path(QStringLiteral("Docs/empty")));
    start({QStringLiteral("Docs")});
    recorder.clear();

    watchers.back()->hintRescan(url(QStringLiteral("Docs/empty")));
    watchers.back()->hintRescan(url(QStringLiteral("Docs/sub")));
    ASSERT_TRUE(waitUntil([&] { return recorder.count(names::filesDiscovered) == 2; }));
    const auto lists = discoveries();
    EXPECT_TRUE(lists[0].isEmpty());
    EXPECT_EQ(lists[1].size(), 250);
    EXPECT_EQ(recorder.count(names::foldersUpdated), 0);
}

TEST_F(ScannerTest, ChangesAreAnnouncedByKindUnlessExcluded)
{
    writeTextFile(home, QStringLiteral("Docs/kept.txt"), "k");
    writeTextFile(home, QStringLiteral("Docs/moved-to.txt"), "m");
    writeTextFile(home, QStringLiteral("Docs/data.json"), "{}");
    writeTextFile(home, QStringLiteral("Docs/.hidden.txt"), "h");
    writeTextFile(home, QStringLiteral("Docs/Letter.rtfd/TXT.rtf"), "r");
    writeTextFile(home, QStringLiteral("Docs/Art.xcassets/a.txt"), "a");
    writeTextFile(home, QStringLiteral("Docs/node_modules/x/readme.md"), "n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("Docs/pipe.txt"))).constData(), 0600), 0);
    start({QStringLiteral("Docs")});

    struct Row {
        QString relative;
        std::optional<QString> kind;
    };
    const std::vector<Row> rows = {
        {QStringLiteral("Docs/kept.txt"), QStringLiteral("modified")},
        {QStringLiteral("Docs/never-indexed.txt"), QStringLiteral("deleted")},
        {QStringLiteral("Docs/moved-from.txt"), QStringLiteral("deleted")},
        {QStringLiteral("Docs/moved-to.txt"), QStringLiteral("modified")},
        {QStringLiteral("Docs/data.json"), std::nullopt},
        {QStringLiteral("Docs/.hidden.txt"), std::nullopt},
        {QStringLiteral("Docs/.gone.txt"), std::nullopt},
        {QStringLiteral("Docs/Letter.rtfd/TXT.rtf"), std::nullopt},
        {QStringLiteral("Docs/Art.xcassets/a.txt"), std::nullopt},
        {QStringLiteral("Docs/node_modules/x/readme.md"), std::nullopt},
        {QStringLiteral("Docs/node_modules/deleted/readme.md"), std::nullopt},
        {QStringLiteral("Docs/pipe.txt"), std::nullopt},
    };
    QSet<QUrl> delivered;
    QList<std::pair<QString, QString>> expected;
    for (const Row& row : rows) {
        delivered.insert(url(row.relative));
        if (row.kind)
            expected.append({path(row.relative), *row.kind});
    }
    watchers.back()->deliver(delivered);
    ASSERT_TRUE(waitUntil([&] { return changes().size() == expected.size(); }));
    auto received = changes();
    std::sort(received.begin(), received.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected);
    for (const Notification& notification : recorder.all(names::fileChanged))
        EXPECT_EQ(notification.userInfo.size(), 2);
}
