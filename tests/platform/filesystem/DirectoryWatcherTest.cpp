// The inotify directory watcher on real temporary folders, its half-second delay in virtual
// time.
#include "platform/filesystem/linux/InotifyDirectoryWatcher.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <unistd.h>

using namespace vx;
using namespace std::chrono_literals;
using vx::test::VirtualScheduler;
using vx::test::waitUntil;

namespace {

void writeFile(const QString& path, const QByteArray& content = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(content);
}

// Whether this process holds an inotify instance under that descriptor.
bool isInotify(int descriptor)
{
    char target[64] = {};
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    return length > 0 && QByteArray(target, int(length)) == "anon_inode:inotify";
}

// For the few checks that something does not happen: events that would come arrive within
// this time.
constexpr int kQuietMs = 300;

} // namespace

TEST(DirectoryWatcher, EachDeliveredChangeCallsOnceHalfASecondLater)
{
    QTemporaryDir folder;
    VirtualScheduler time;
    int calls = 0;
    InotifyDirectoryWatcher watcher(
        folder.path(), [&] { ++calls; }, time);
    watcher.startMonitoring();
    ASSERT_TRUE(watcher.isMonitoring());

    writeFile(folder.filePath(QStringLiteral("a")));
    ASSERT_TRUE(waitUntil([&] { return time.pendingTimers() == 1; }));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("b")));
    ASSERT_TRUE(waitUntil([&] { return time.pendingTimers() == 2; }));

    time.advance(499ms);
    EXPECT_EQ(calls, 0);
    time.advance(1ms);
    EXPECT_EQ(calls, 2);

    // Renames and deletions of entries count too.
    ASSERT_TRUE(QFile::rename(folder.filePath(QStringLiteral("a")), folder.filePath(QStringLiteral("c"))));
    ASSERT_TRUE(waitUntil([&] { return time.pendingTimers() == 1; }));
    time.advance(500ms);
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("c"))));
    ASSERT_TRUE(waitUntil([&] { return time.pendingTimers() == 1; }));
    time.advance(500ms);
    EXPECT_EQ(calls, 4);
}

TEST(DirectoryWatcher, AttributesWritesAndDeeperChangesDoNotCount)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    writeFile(folder.filePath(QStringLiteral("file")));
    VirtualScheduler time;
    int calls = 0;
    InotifyDirectoryWatcher watcher(
        folder.path(), [&] { ++calls; }, time);
    watcher.startMonitoring();

    ASSERT_TRUE(QFile::setPermissions(folder.filePath(QStringLiteral("file")), QFile::ReadOwner));
    writeFile(folder.filePath(QStringLiteral("sub/deeper")));
    ASSERT_TRUE(QFile::setPermissions(folder.filePath(QStringLiteral("file")), QFile::ReadOwner | QFile::WriteOwner));
    writeFile(folder.filePath(QStringLiteral("file")), "more");
    EXPECT_FALSE(waitUntil([&] { return time.pendingTimers() > 0; }, kQuietMs));
    time.advance(1s);
    EXPECT_EQ(calls, 0);
}

TEST(DirectoryWatcher, AMissingFolderLeavesItInertAndStartingTwiceChangesNothing)
{
    QTemporaryDir parent;
    const QString missing = parent.filePath(QStringLiteral("not-yet"));
    VirtualScheduler time;
    int calls = 0;
    InotifyDirectoryWatcher inert(
        missing, [&] { ++calls; }, time);
    inert.startMonitoring();
    EXPECT_FALSE(inert.isMonitoring());
    EXPECT_EQ(inert.fileDescriptor(), -1);
    ASSERT_TRUE(QDir(parent.path()).mkdir(QStringLiteral("not-yet")));
    writeFile(missing + QStringLiteral("/a"));
    EXPECT_FALSE(waitUntil([&] { return time.pendingTimers() > 0; }, kQuietMs));
    time.advance(1s);
    EXPECT_EQ(calls, 0);

    InotifyDirectoryWatcher watcher(
        parent.path(), [&] { ++calls; }, time);
    watcher.startMonitoring();
    const int descriptor = watcher.fileDescriptor();
    ASSERT_GE(descriptor, 0);
    watcher.startMonitoring();
    EXPECT_EQ(watcher.fileDescriptor(), descriptor);
    writeFile(parent.filePath(QStringLiteral("b")));
    ASSERT_TRUE(waitUntil([&] { return time.pendingTimers() == 1; }));
    time.advance(500ms);
    EXPECT_EQ(calls, 1);
}

TEST(DirectoryWatcher, StopAndTeardownCloseTheDescriptor)
{
    QTemporaryDir folder;
    VirtualScheduler time;
    int calls = 0;
    auto watcher = std::make_unique<InotifyDirectoryWatcher>(
        folder.path(), [&] { ++calls; }, time);
    watcher->startMonitoring();
    int descriptor = watcher->fileDescriptor();
    ASSERT_TRUE(isInotify(descriptor));
    watcher->stopMonitoring();
    EXPECT_FALSE(watcher->isMonitoring());
    EXPECT_EQ(watcher->fileDescriptor(), -1);
    EXPECT_TRUE(waitUntil([&] { return !isInotify(descriptor); }));
    writeFile(folder.filePath(QStringLiteral("a")));
    EXPECT_FALSE(waitUntil([&] { return time.pendingTimers() > 0; }, kQuietMs));

    // Started again, it watches again.
    watcher->startMonitoring();
    descriptor = watcher->fileDescriptor();
    ASSERT_TRUE(isInotify(descriptor));
    writeFile(folder.filePath(QStringLiteral("b")));
    ASSERT_TRUE(waitUntil([&] { return time.pendingTimers() == 1; }));

    // Going away closes the descriptor, and the call on its way never comes.
    watcher.reset();
    EXPECT_TRUE(waitUntil([&] { return !isInotify(descriptor); }));
    time.advance(1s);
    EXPECT_EQ(calls, 0);
}
