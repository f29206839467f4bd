// Application discovery over temporary folders of desktop entries. The window server, the
// identity resolver and (mostly) the folder watchers are fakes; the scans are real.
#include "core/files/HomeFolder.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/stores/AppDirectoriesStore.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/filesystem/FakeWatchers.h"
#include "platform/x11/FakeWindowServer.h"
#include "shell/apps/AppsDiscoveryService.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>

using namespace vx;
using namespace std::chrono_literals;
using vx::test::resultOf;
using vx::test::waitUntil;

namespace {

void writeEntry(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray application(const QByteArray& name, const QByteArray& more = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/false\n" + more;
}

QSet<QString> ids(const DesktopEntrySet& entries)
{
    QSet<QString> found;
    for (const DesktopEntry& entry : entries)
        found.insert(entry.id);
    return found;
}

QStringList watchedPaths(const QList<FakeDirectoryWatcher*>& watchers)
{
    QStringList paths;
    for (const FakeDirectoryWatcher* watcher : watchers) {
        EXPECT_TRUE(watcher->isMonitoring()) << watcher->path().toStdString();
        paths.push_back(watcher->path());
    }
    paths.sort();
    return paths;
}

ClientWindow window(quint32 id, qint32 process, bool desktopElement = false)
{
    ClientWindow client;
    client.id = id;
    client.processIdentifier = process;
    client.isOnScreen = true;
    client.isDesktopElement = desktopElement;
    return client;
}

RunningApplication runs(qint32 process, std::optional<QString> id)
{
    return RunningApplication{process, std::move(id), std::nullopt};
}

// A service over fakes, with a data folder for the entries of running applications and a
// user folder of entries.
struct Discovery {
    Discovery() : store(preferences) { store.setUserDirectories({userFolder()}); }

    QString userFolder() const { return apps.path(); }
    QString dataApplications() const { return data.path() + QStringLiteral("/applications"); }

    void make(DirectoryWatcher::Factory factory = {})
    {
        if (!factory)
            factory = FakeDirectoryWatcher::factory(watchers);
        service = std::make_unique<AppsDiscoveryService>(AppsDiscoveryService::Services{
            store, windowServer, accessibility, std::move(factory), QStringList{data.path()}});
    }

    bool settled()
    {
        return waitUntil([&] { return !service->isRefreshing(); });
    }

    QTemporaryDir apps;
    QTemporaryDir data;
    InMemoryPreferences preferences;
    AppDirectoriesStore store;
    FakeWindowServer windowServer;
    FakeAccessibility accessibility;
    QList<FakeDirectoryWatcher*> watchers;
    std::unique_ptr<AppsDiscoveryService> service;
};

} // namespace

TEST(AppsDiscoveryService, ScansEveryFolderWithItsSubfoldersAndKeepsTheStoredKeys)
{
    Discovery d;
    QTemporaryDir outside;
    writeEntry(outside.filePath(QStringLiteral("elsewhere.desktop")), application("Elsewhere"));
    const QString root = d.userFolder();
    writeEntry(root + QStringLiteral("/editor.desktop"), application("Editor", "Name[xx]=Redakteur\n"));
    writeEntry(root + QStringLiteral("/kde/viewer.DESKTOP"), application("Viewer"));
    writeEntry(root + QStringLiteral("/helper.desktop"), application("Helper", "NoDisplay=true\n"));
    writeEntry(root + QStringLiteral("/broken.desktop"), "this is not an entry");
    writeEntry(root + QStringLiteral("/site.desktop"), "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com\n");
    writeEntry(root + QStringLiteral("/notes.txt"), application("Not an entry"));
    writeEntry(root + QStringLiteral("/.hidden.desktop"), application("Hidden file"));
    writeEntry(root + QStringLiteral("/.cache/cached.desktop"), application("Hidden folder"));
    // A link back up the tree and one out of it: neither is followed.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/kde/loop")));
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/outside")));
    const QString missing = QStringLiteral("~/vx-no-such-folder-for-tests");
    d.store.add(missing);

    d.make();
    EXPECT_TRUE(d.service->isRefreshing());
    ASSERT_TRUE(d.settled());

    const AppsByDirectory found = d.service->appsByDirectory();
    EXPECT_EQ(ids(found.value(root)),
              (QSet<QString>{QStringLiteral("editor"), QStringLiteral("kde-viewer"), QStringLiteral("helper")}));
    // The key stays as stored; the folder it stands for has the home folder in it.
    ASSERT_TRUE(found.contains(missing));
    EXPECT_TRUE(found.value(missing).isEmpty());
    for (const QString& builtIn : d.store.builtInList())
        EXPECT_TRUE(found.contains(builtIn)) << builtIn.toStdString();
    EXPECT_EQ(found.size(), d.store.builtInList().size() + 2);

    QStringList expected{root, QDir::homePath() + QStringLiteral("/vx-no-such-folder-for-tests")};
    for (const QString& builtIn : d.store.builtInList())
        expected.push_back(homeFolder::expandingTilde(builtIn));
    expected.sort();
    EXPECT_EQ(watchedPaths(d.watchers), expected);
    EXPECT_EQ(d.service->directoryWatchers().size(), expected.size());

    // Going away stops and drops every watcher.
    d.service.reset();
    EXPECT_TRUE(d.watchers.isEmpty());
}

TEST(AppsDiscoveryService, AChangedFolderIsRescannedAndOnlyThatFolder)
{
    Discovery d;
    writeEntry(d.userFolder() + QStringLiteral("/first.desktop"), application("First"));
    d.make();
    ASSERT_TRUE(d.settled());
    QSignalSpy changes(d.service.get(), &AppsDiscoveryService::appsByDirectoryChanged);
    QSignalSpy all(d.service.get(), &AppsDiscoveryService::allAppsChanged);

    writeEntry(d.userFolder() + QStringLiteral("/second.desktop"), application("Second"));
    FakeDirectoryWatcher* watcher = nullptr;
    for (FakeDirectoryWatcher* candidate : std::as_const(d.watchers))
        if (candidate->path() == d.userFolder())
            watcher = candidate;
    ASSERT_TRUE(watcher);
    watcher->change();
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 1; }));
    EXPECT_EQ(ids(d.service->appsByDirectory().value(d.userFolder())),
              (QSet<QString>{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(all.size(), 1);

    // A rescan that finds the same again still tells observers; a full scan that finds
    // nothing new does not.
    watcher->change();
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 2; }));
    QSignalSpy refreshing(d.service.get(), &AppsDiscoveryService::isRefreshingChanged);
    resultOf(d.service->refresh());
    EXPECT_EQ(refreshing.size(), 2);
    EXPECT_EQ(changes.size(), 2);
}

TEST(AppsDiscoveryService, RescansHalfASecondAfterARealFolderChange)
{
    Discovery d;
    test::VirtualScheduler time;
    d.make(DirectoryWatcher::factory(time));
    ASSERT_TRUE(d.settled());
    EXPECT_TRUE(d.service->appsByDirectory().value(d.userFolder()).isEmpty());

    writeEntry(d.userFolder() + QStringLiteral("/new.desktop"), application("New"));
    ASSERT_TRUE(waitUntil([&] { return time.pendingTimers() > 0; }));
    time.advance(499ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.service->appsByDirectory().value(d.userFolder()).isEmpty());
    time.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return !d.service->appsByDirectory().value(d.userFolder()).isEmpty(); }));
    EXPECT_EQ(ids(d.service->appsByDirectory().value(d.userFolder())), QSet<QString>{QStringLiteral("new")});
}

TEST(AppsDiscoveryService, EveryChangeOfTheFolderListReWatchesAndRescans)
{
    Discovery d;
    d.make();
    ASSERT_TRUE(d.settled());
    const QList<FakeDirectoryWatcher*> first = d.watchers;

    // Adding a folder that is there already changes nothing.
    d.store.add(d.userFolder());
    QCoreApplication::processEvents();
    EXPECT_EQ(d.watchers, first);

    QTemporaryDir more;
    writeEntry(more.filePath(QStringLiteral("extra.desktop")), application("Extra"));
    d.store.add(more.path());
    ASSERT_TRUE(waitUntil([&] { return d.service->appsByDirectory().contains(more.path()) && !d.service->isRefreshing(); }));
    EXPECT_EQ(ids(d.service->appsByDirectory().value(more.path())), QSet<QString>{QStringLiteral("extra")});
    EXPECT_TRUE(watchedPaths(d.watchers).contains(more.path()));
    EXPECT_EQ(d.watchers.size(), first.size() + 1);

    // Removing one drops its entry and its watcher, and later changes are followed too.
    d.store.setUserDirectories({more.path()});
    ASSERT_TRUE(
        waitUntil([&] { return !d.service->appsByDirectory().contains(d.userFolder()) && !d.service->isRefreshing(); }));
    EXPECT_FALSE(watchedPaths(d.watchers).contains(d.userFolder()));
    EXPECT_TRUE(d.service->appsByDirectory().contains(more.path()));
}

TEST(AppsDiscoveryService, RunningApplicationsAreTheRegularOnesWithEntries)
{
    Discovery d;
    writeEntry(d.dataApplications() + QStringLiteral("/org.test.Editor.desktop"), application("Editor"));
    writeEntry(d.dataApplications() + QStringLiteral("/vendor/tool.desktop"), application("Tool"));
    writeEntry(d.dataApplications() + QStringLiteral("/org.test.Daemon.desktop"), application("Daemon", "NoDisplay=true\n"));
    // The data folder's applications are also a folder the user lists.
    d.store.add(d.dataApplications());
    d.windowServer.setClientWindows({window(1, 101), window(2, 102), window(3, 103), window(4, 104, true), window(5, 105),
                                     window(6, 106), window(7, 107)});
    d.accessibility.setRunningApplication(101, runs(101, QStringLiteral("org.test.Editor")));
    d.accessibility.setRunningApplication(102, runs(102, QStringLiteral("org.test.Daemon")));
    d.accessibility.setRunningApplication(103, runs(103, std::nullopt));
    d.accessibility.setRunningApplication(104, runs(104, QStringLiteral("vendor-tool")));
    d.accessibility.setRunningApplication(105, runs(105, QStringLiteral("org.test.NoEntry")));
    d.accessibility.setRunningApplication(106, runs(106, QStringLiteral("org.test.Editor")));
    d.accessibility.setRunningApplication(107, runs(107, QStringLiteral("vendor-tool")));

    d.make();
    ASSERT_TRUE(waitUntil([&] { return !d.service->appsSeenRunning().isEmpty(); }));
    ASSERT_TRUE(d.settled());
    // The desktop element's process (104) does not count, but 107 runs the same tool.
    EXPECT_EQ(ids(d.service->appsSeenRunning()),
              (QSet<QString>{QStringLiteral("org.test.Editor"), QStringLiteral("vendor-tool")}));
    // The folder scan keeps the background-only entry; the union holds each entry once.
    EXPECT_EQ(ids(d.service->appsByDirectory().value(d.dataApplications())),
              (QSet<QString>{QStringLiteral("org.test.Editor"), QStringLiteral("vendor-tool"),
                             QStringLiteral("org.test.Daemon")}));
    DesktopEntrySet ours;
    for (const DesktopEntry& entry : d.service->allApps())
        if (entry.path.startsWith(QDir(d.data.path()).canonicalPath()))
            ours.insert(entry);
    EXPECT_EQ(ours.size(), 3);

    // A look that finds the same notifies nobody; a quit is seen once the client list changes.
    QSignalSpy running(d.service.get(), &AppsDiscoveryService::appsSeenRunningChanged);
    resultOf(d.service->refreshRunningApps());
    EXPECT_EQ(running.size(), 0);
    d.windowServer.setClientWindows({window(7, 107)});
    ASSERT_TRUE(waitUntil([&] { return running.size() == 1; }));
    EXPECT_EQ(ids(d.service->appsSeenRunning()), QSet<QString>{QStringLiteral("vendor-tool")});
    d.windowServer.setClientWindows({});
    ASSERT_TRUE(waitUntil([&] { return d.service->appsSeenRunning().isEmpty(); }));
    EXPECT_EQ(ids(d.service->allApps()).contains(QStringLiteral("vendor-tool")), true);
}

TEST(AppsDiscoveryService, AFolderThatDoesNotExistHasNoApplications)
{
    EXPECT_TRUE(AppsDiscoveryService::scanDirectory(QStringLiteral("/nonexistent/folder")).isEmpty());
}
