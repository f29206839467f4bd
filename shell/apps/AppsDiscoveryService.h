#pragma once

#include "platform/filesystem/DirectoryWatcher.h"
#include "platform/x11/WindowServer.h"
#include "shell/apps/DesktopEntry.h"

#include <QCoroTask>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vx {

class Accessibility;
class AppDirectoriesStore;

// The installed applications found under each application folder, by the folder's string as
// the store gives it.
using AppsByDirectory = QHash<QString, DesktopEntrySet>;

// Calls back on the GUI thread when an application window appears or goes away: the
// launches and quits of applications. Stops when destroyed.
class RunningAppsWatcher : public QObject {
    Q_OBJECT
public:
    RunningAppsWatcher(WindowServer& windowServer, std::function<void()> callback, QObject* parent = nullptr);
    ~RunningAppsWatcher() override;

private:
    std::unique_ptr<WindowServer::Watch> watch_;
};

// The applications the user can pick from when excluding one from capture: the desktop
// entries under the application folders (`AppDirectoriesStore`'s built-in and user folders,
// each rescanned half a second after its entries change) and the applications running now
// (the owners of the client windows, known through the accessibility layer's identity
// resolver, followed as windows come and go). Folder scans run on the thread pool; every
// observable change happens on the GUI thread, where the service is made and used.
class AppsDiscoveryService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(vx::DesktopEntrySet appsSeenRunning READ appsSeenRunning NOTIFY appsSeenRunningChanged)
    Q_PROPERTY(vx::RunningAppsWatcher* runningAppsWatcher READ runningAppsWatcher NOTIFY runningAppsWatcherChanged)
    Q_PROPERTY(vx::AppsByDirectory appsByDirectory READ appsByDirectory NOTIFY appsByDirectoryChanged)
    Q_PROPERTY(QList<vx::DirectoryWatcher*> directoryWatchers READ directoryWatchers NOTIFY directoryWatchersChanged)
    Q_PROPERTY(vx::DesktopEntrySet allApps READ allApps NOTIFY allAppsChanged)
public:
    struct Services {
        AppDirectoriesStore& store;
        WindowServer& windowServer;
        // The identity resolver: which application a process runs.
        Accessibility& accessibility;
        DirectoryWatcher::Factory makeDirectoryWatcher;
        // The data folders whose "applications" folders hold the entries of running
        // applications' ids.
        QStringList dataDirectories;
    };
    // The shared stores, the display's window server and the shared accessibility layer.
    static Services defaultServices();

    // Starts following running applications, watches the application folders and scans
    // them in the background (`isRefreshing` is true until that scan ends).
    explicit AppsDiscoveryService(Services services, QObject* parent = nullptr);
    // Stops following running applications and every folder watcher.
    ~AppsDiscoveryService() override;

    // Made on first use, on the GUI thread.
    static AppsDiscoveryService& shared();

    // {"desktop"}: the extensions (compared in lower case) of an application's entry.
    static const QSet<QString>& allowedExtensions();

    bool isRefreshing() const { return isRefreshing_; }
    DesktopEntrySet appsSeenRunning() const { return appsSeenRunning_; }
    RunningAppsWatcher* runningAppsWatcher() const { return runningAppsWatcher_.get(); }
    AppsByDirectory appsByDirectory() const { return appsByDirectory_; }
    QList<DirectoryWatcher*> directoryWatchers() const;
    // Every installed application and every running one, each once.
    DesktopEntrySet allApps() const;

    // The built-in folders and the user's, as the store gives them, sorted.
    QStringList applicationFolders() const;

    // Scans every application folder at once, off the GUI thread, and replaces
    // `appsByDirectory` with the result.
    QCoro::Task<void> refresh();
    // Rebuilds `appsSeenRunning` from the windows on the display.
    QCoro::Task<void> refreshRunningApps();
    // Replaces `runningAppsWatcher` with a fresh one.
    void startRunningAppsWatcher();
    // Replaces one folder's entry of `appsByDirectory` with a fresh scan (off the GUI thread).
    QCoro::Task<void> rescanDirectory(QString folder);
    // Started watchers, one per folder, each rescanning its folder when it changes.
    std::vector<std::unique_ptr<DirectoryWatcher>> makeDirectoryWatchers(const QStringList& folders);
    // Stops every watcher and empties `directoryWatchers`.
    void stopDirectoryWatchers();

    // The icon of an application, its window's when it runs (see appIcon()).
    QIcon appIcon(const DesktopEntry& entry) const;

    // Blocks: the application entries under a folder, its sub-folders included; hidden items
    // are skipped and links to folders are not followed (a link may lead out of the tree, or
    // round in a loop). An entry's id is relative to the one of `applicationRoots` it lies
    // in, else to the folder. Nothing for a folder that does not exist.
    static DesktopEntrySet scanDirectory(const QString& folder, const QStringList& applicationRoots = {});

Q_SIGNALS:
    void isRefreshingChanged();
    void appsSeenRunningChanged();
    void runningAppsWatcherChanged();
    void appsByDirectoryChanged();
    void directoryWatchersChanged();
    void allAppsChanged();

private:
    struct RunningSnapshot;

    void setIsRefreshing(bool refreshing);
    void setAppsSeenRunning(const DesktopEntrySet& apps);
    void setAppsByDirectory(const AppsByDirectory& apps);
    void setDirectoryWatchers(std::vector<std::unique_ptr<DirectoryWatcher>> watchers);
    // The folder list may have changed: re-watch and rescan when it did.
    void applicationFoldersChanged();
    // A window came or went: one refresh at a time, and one more when more came meanwhile.
    void runningAppsMayHaveChanged();
    QCoro::Task<void> followRunningApps();
    QStringList applicationRoots() const;

    Services services_;
    bool isRefreshing_ = true;
    DesktopEntrySet appsSeenRunning_;
    std::unique_ptr<RunningAppsWatcher> runningAppsWatcher_;
    AppsByDirectory appsByDirectory_;
    std::vector<std::unique_ptr<DirectoryWatcher>> directoryWatchers_;

    // The folders the watchers watch.
    QStringList watchedFolders_;
    // Scans are numbered as they start; a folder keeps the result of its latest scan.
    quint64 scans_ = 0;
    QHash<QString, quint64> folderScans_;
    // Only the latest full scan assigns.
    quint64 refreshes_ = 0;
    // Running applications: numbered reads, the window icons of the last one applied, and
    // icons already read by window.
    quint64 runningReads_ = 0;
    quint64 runningApplied_ = 0;
    QHash<QString, QList<QImage>> runningIcons_;
    QHash<quint32, QList<QImage>> iconsByWindow_;
    bool followingRunningApps_ = false;
    bool runningAppsChangedAgain_ = false;
};

} // namespace vx
