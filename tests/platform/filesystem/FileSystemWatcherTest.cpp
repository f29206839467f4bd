// The inotify tree watcher on real temporary trees, its debounce in virtual time; the
// classification of raw event flags as a table.
#include "platform/filesystem/linux/InotifyEvents.h"
#include "platform/filesystem/linux/InotifyFileSystemWatcher.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <mutex>
#include <sys/inotify.h>

using namespace vx;
using namespace std::chrono_literals;
using vx::test::resultOf;
using vx::test::VirtualScheduler;
using vx::test::waitUntil;

namespace {

void writeFileFileSystemWatcherTest(const QString& path, const QByteArray& content = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(content);
}

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// A watcher with its deliveries and hints recorded; the hints arrive on the watcher's thread.
struct Watching {
    explicit Watching(InotifyFileSystemWatcher::Options options = {})
        : watcher([this](const QSet<QUrl>& urls) { deliveries.push_back(urls); },
                  [this](const QUrl& folder) {
                      std::lock_guard lock(mutex);
                      hints.push_back(folder);
                  },
                  time, options)
    {
    }

    QList<QUrl> hinted()
    {
        std::lock_guard lock(mutex);
        return hints;
    }

    // Until the watcher has taken in an event and pushed its delivery back to 5 s from now.
    bool rearmed()
    {
        return waitUntil([&] { return time.pendingTimers() == 1 && time.nextFireTime() == time.now() + 5s; });
    }

    bool pendingReaches(qsizetype count)
    {
        return waitUntil([&] { return watcher.pendingChangeCount() >= count; });
    }

    VirtualScheduler time;
    QList<QSet<QUrl>> deliveries;
    std::mutex mutex;
    QList<QUrl> hints;
    InotifyFileSystemWatcher watcher;
};

} // namespace

TEST(InotifyEvents, FlagsClassifyAsChangeRescanOrNothing)
{
    const struct {
        quint32 mask;
        InotifyEventKind kind;
    } rows[] = {
        {IN_CREATE, InotifyEventKind::change},
        {IN_CREATE | IN_ISDIR, InotifyEventKind::change},
        {IN_DELETE, InotifyEventKind::change},
        {IN_MOVED_FROM, InotifyEventKind::change},
        {IN_MOVED_TO, InotifyEventKind::change},
        {IN_CLOSE_WRITE, InotifyEventKind::change},
        {IN_DELETE_SELF, InotifyEventKind::change},
        {IN_MOVE_SELF, InotifyEventKind::change},
        // A full queue lost events: rescan, even when the event also says what changed.
        {IN_Q_OVERFLOW, InotifyEventKind::rescan},
        {IN_Q_OVERFLOW | IN_CREATE, InotifyEventKind::rescan},
        {IN_ATTRIB, InotifyEventKind::ignored},
        {IN_ATTRIB | IN_ISDIR, InotifyEventKind::ignored},
        {IN_MODIFY, InotifyEventKind::ignored},
        {IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE, InotifyEventKind::ignored},
        {IN_IGNORED, InotifyEventKind::ignored},
        {IN_UNMOUNT, InotifyEventKind::ignored},
        {0, InotifyEventKind::ignored},
    };
    for (const auto& row : rows)
        EXPECT_EQ(classifyInotifyEvent(row.mask), row.kind) << std::hex << row.mask;

    EXPECT_EQ(standardizedFileUrl(QStringLiteral("/a/./b/../c/")), QUrl(QStringLiteral("file:///a/c")));
}

TEST(FileSystemWatcher, TenWritesWithinFourSecondsGiveOneDeliveryFiveSecondsAfterTheLast)
{
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("notes.txt"));
    writeFileFileSystemWatcherTest(file);
    Watching w;
    resultOf(w.watcher.start({root.path()}));

    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            w.time.advance(400ms);
        writeFileFileSystemWatcherTest(file);
        ASSERT_TRUE(w.rearmed()) << "write " << i;
    }
    w.time.advance(4999ms);
    EXPECT_TRUE(w.deliveries.isEmpty());
    w.time.advance(1ms);
    ASSERT_EQ(w.deliveries.size(), 1);
    EXPECT_EQ(w.deliveries[0], QSet<QUrl>{url(file)});
    w.time.advance(1min);
    EXPECT_EQ(w.deliveries.size(), 1);
}

TEST(FileSystemWatcher, APathChangedSeveralTimesIsDeliveredOnceWithTheOthers)
{
    QTemporaryDir root;
    writeFileFileSystemWatcherTest(root.filePath(QStringLiteral("old")));
    Watching w;
    resultOf(w.watcher.start({root.path()}));

    writeFileFileSystemWatcherTest(root.filePath(QStringLiteral("a")));
    writeFileFileSystemWatcherTest(root.filePath(QStringLiteral("a")));
    ASSERT_TRUE(QFile::rename(root.filePath(QStringLiteral("old")), root.filePath(QStringLiteral("new"))));
    ASSERT_TRUE(QFile::remove(root.filePath(QStringLiteral("a"))));
    ASSERT_TRUE(w.pendingReaches(3));
    ASSERT_TRUE(w.rearmed());
    w.time.advance(5s);
    ASSERT_EQ(w.deliveries.size(), 1);
    EXPECT_EQ(w.deliveries[0],
              (QSet<QUrl>{url(root.filePath(QStringLiteral("a"))), url(root.filePath(QStringLiteral("old"))),
                          url(root.filePath(QStringLiteral("new")))}));
}

TEST(FileSystemWatcher, StopTwoSecondsAfterAChangeDeliversNothingAndAnEmptyStartStops)
{
    QTemporaryDir root;
    Watching w;
    resultOf(w.watcher.start({root.path()}));
    writeFileFileSystemWatcherTest(root.filePath(QStringLiteral("a")));
    ASSERT_TRUE(w.rearmed());
    w.time.advance(2s);
    resultOf(w.watcher.stop());
    EXPECT_EQ(w.watcher.pendingChangeCount(), 0);
    w.time.advance(1min);
    EXPECT_TRUE(w.deliveries.isEmpty());

    resultOf(w.watcher.start({root.path()}));
    EXPECT_EQ(resultOf(w.watcher.watchedFolderCount()), 1);
    resultOf(w.watcher.start({}));
    EXPECT_EQ(resultOf(w.watcher.watchedFolderCount()), 0);
    writeFileFileSystemWatcherTest(root.filePath(QStringLiteral("b")));
    EXPECT_FALSE(waitUntil([&] { return w.time.pendingTimers() > 0; }, 300));
    w.time.advance(1min);
    EXPECT_TRUE(w.deliveries.isEmpty());
}

TEST(FileSystemWatcher, FoldersCreatedAfterStartAreWatchedWithWhatTheyAlreadyHold)
{
    QTemporaryDir root;
    Watching w;
    resultOf(w.watcher.start({root.path()}));

    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("a")));
    ASSERT_TRUE(w.pendingReaches(1));
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("a/b")));
    ASSERT_TRUE(w.pendingReaches(2));
    writeFileFileSystemWatcherTest(root.filePath(QStringLiteral("a/b/file")));
    // A tree made in one go: its contents may exist before its folders are watched.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("x/y/z")));
    writeFileFileSystemWatcherTest(root.filePath(QStringLiteral("x/y/z/early")));
    ASSERT_TRUE(w.pendingReaches(7));
    ASSERT_TRUE(waitUntil([&] { return resultOf(w.watcher.watchedFolderCount()) == 6; }));
    writeFileFileSystemWatcherTest(root.filePath(QStringLiteral("x/y/z/late")));
    ASSERT_TRUE(w.pendingReaches(8));
    ASSERT_TRUE(w.rearmed());
    w.time.advance(5s);
    ASSERT_EQ(w.deliveries.size(), 1);
    QSet<QUrl> expected;
    for (const char* path : {"a", "a/b", "a/b/file", "x", "x/y", "x/y/z", "x/y/z/early", "x/y/z/late"})
        expected.insert(url(root.filePath(QString::fromLatin1(path))));
    EXPECT_EQ(w.deliveries[0], expected);
    EXPECT_TRUE(w.hinted().isEmpty());
}

TEST(FileSystemWatcher, FoldersMovedInAreHintedMovedWithinFollowedMovedOutForgotten)
{
    QTemporaryDir root;
    QTemporaryDir outside;
    ASSERT_TRUE(QDir(outside.path()).mkpath(QStringLiteral("tree/sub")));
    writeFileFileSystemWatcherTest(outside.filePath(QStringLiteral("tree/sub/old")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("a/b")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("leaving/inner")));
    Watching w;
    resultOf(w.watcher.start({root.path()}));
    EXPECT_EQ(resultOf(w.watcher.watchedFolderCount()), 5);

    // In from outside: the owner has to look at what it holds.
    ASSERT_TRUE(QFile::rename(outside.filePath(QStringLiteral("tree")), root.filePath(QStringLiteral("tree"))));
    ASSERT_TRUE(waitUntil([&] { return !w.hinted().isEmpty(); }));
    EXPECT_EQ(w.hinted(), QList<QUrl>{url(root.filePath(QStringLiteral("tree")))});
    // Within the tree: the watches go along under the new name.
    ASSERT_TRUE(QFile::rename(root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("c"))));
    // Out of the tree: nothing there is reported any more.
    ASSERT_TRUE(QFile::rename(root.filePath(QStringLiteral("leaving")), outside.filePath(QStringLiteral("left"))));
    ASSERT_TRUE(w.pendingReaches(3));
    ASSERT_TRUE(waitUntil([&] { return resultOf(w.watcher.watchedFolderCount()) == 5; }));

    writeFileFileSystemWatcherTest(outside.filePath(QStringLiteral("left/inner/ignored")));
    writeFileFileSystemWatcherTest(root.filePath(QStringLiteral("tree/sub/new")));
    writeFileFileSystemWatcherTest(root.filePath(QStringLiteral("c/b/file")));
    ASSERT_TRUE(w.pendingReaches(5));
    ASSERT_TRUE(w.rearmed());
    w.time.advance(5s);
    ASSERT_EQ(w.deliveries.size(), 1);
    QSet<QUrl> expected;
    for (const char* path : {"a", "c", "leaving", "tree/sub/new", "c/b/file"})
        expected.insert(url(root.filePath(QString::fromLatin1(path))));
    EXPECT_EQ(w.deliveries[0], expected);
    EXPECT_EQ(w.hinted().size(), 1);
}

TEST(FileSystemWatcher, AtTheWatchLimitUnwatchedFoldersAreHinted)
{
    QTemporaryDir root;
    for (const char* folder : {"a", "b", "c", "d"})
        ASSERT_TRUE(QDir(root.path()).mkdir(QString::fromLatin1(folder)));
    Watching w(InotifyFileSystemWatcher::Options{3});
    resultOf(w.watcher.start({root.path()}));
    EXPECT_EQ(resultOf(w.watcher.watchedFolderCount()), 3);
    // The root and two of its four folders are watched; the other two go to the owner.
    const QList<QUrl> hinted = w.hinted();
    ASSERT_EQ(hinted.size(), 2);
    for (const QUrl& folder : hinted)
        EXPECT_EQ(folder.adjusted(QUrl::RemoveFilename), url(root.path() + u'/')) << folder.toString().toStdString();
    EXPECT_NE(hinted[0], hinted[1]);

    // A folder created past the limit is hinted too; watched folders still report.
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("new")));
    ASSERT_TRUE(waitUntil([&] { return w.hinted().size() == 3; }));
    EXPECT_EQ(w.hinted()[2], url(root.filePath(QStringLiteral("new"))));
    writeFileFileSystemWatcherTest(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(w.pendingReaches(2));
    ASSERT_TRUE(w.rearmed());
    w.time.advance(5s);
    ASSERT_EQ(w.deliveries.size(), 1);
    EXPECT_EQ(w.deliveries[0],
              (QSet<QUrl>{url(root.filePath(QStringLiteral("new"))), url(root.filePath(QStringLiteral("file")))}));
}

TEST(FileSystemWatcher, AnOverflowOnlyHintsAndAttributeChangesAreIgnored)
{
    QTemporaryDir root;
    Watching w;
    resultOf(w.watcher.start({root.path()}));

    resultOf(w.watcher.handleEvent(root.filePath(QStringLiteral("x")), IN_Q_OVERFLOW | IN_CREATE));
    EXPECT_EQ(w.hinted(), QList<QUrl>{url(root.filePath(QStringLiteral("x")))});
    EXPECT_EQ(w.watcher.pendingChangeCount(), 0);
    resultOf(w.watcher.handleEvent(root.filePath(QStringLiteral("y")), IN_ATTRIB));
    EXPECT_EQ(w.watcher.pendingChangeCount(), 0);
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(waitUntil([&] { return w.time.pendingTimers() > 0; }, 300));

    resultOf(w.watcher.handleEvent(root.filePath(QStringLiteral("sub/../z")), IN_CLOSE_WRITE));
    ASSERT_TRUE(w.rearmed());
    w.time.advance(5s);
    ASSERT_EQ(w.deliveries.size(), 1);
    EXPECT_EQ(w.deliveries[0], QSet<QUrl>{url(root.filePath(QStringLiteral("z")))});
}
