#include "shell/apps/AppsDiscoveryService.h"

#include "core/files/HomeFolder.h"
#include "core/runtime/Async.h"
#include "core/runtime/ThreadPool.h"
#include "core/stores/AppDirectoriesStore.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/linux/DesktopEntries.h"
#include "shell/apps/AppIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace vx {
namespace {

bool hasAllowedExtension(const QString& file)
{
    return AppsDiscoveryService::allowedExtensions().contains(QFileInfo(file).suffix().toLower());
}

} // namespace

RunningAppsWatcher::RunningAppsWatcher(WindowServer& windowServer, std::function<void()> callback, QObject* parent)
    : QObject(parent)
    , watch_(windowServer.watchClientList(std::move(callback)))
{
}

RunningAppsWatcher::~RunningAppsWatcher() = default;

// What one look at the running applications found.
struct AppsDiscoveryService::RunningSnapshot {
    DesktopEntrySet entries;
    QHash<QString, QList<QImage>> icons; // by entry path
    QHash<quint32, QList<QImage>> iconsByWindow;
};

AppsDiscoveryService::Services AppsDiscoveryService::defaultServices()
{
    return Services{AppDirectoriesStore::shared(), WindowServer::shared(), Accessibility::shared(),
                    DirectoryWatcher::factory(), DesktopEntries::standardDataDirectories()};
}

AppsDiscoveryService::AppsDiscoveryService(Services services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
{
    startRunningAppsWatcher();
    detach(refreshRunningApps(), "AppsDiscoveryService");
    // Every later change of the folder list is followed, not only the first.
    connect(&services_.store, &AppDirectoriesStore::userDirectoriesChanged, this,
            &AppsDiscoveryService::applicationFoldersChanged);
    stopDirectoryWatchers();
    watchedFolders_ = applicationFolders();
    setDirectoryWatchers(makeDirectoryWatchers(watchedFolders_));
    detach(refresh(), "AppsDiscoveryService");
}

AppsDiscoveryService::~AppsDiscoveryService()
{
    runningAppsWatcher_.reset();
    for (const auto& watcher : directoryWatchers_)
        watcher->stopMonitoring();
}

AppsDiscoveryService& AppsDiscoveryService::shared()
{
    static auto* service = new AppsDiscoveryService(defaultServices());
    return *service;
}

const QSet<QString>& AppsDiscoveryService::allowedExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("desktop")};
    return extensions;
}

QList<DirectoryWatcher*> AppsDiscoveryService::directoryWatchers() const
{
    QList<DirectoryWatcher*> watchers;
    for (const auto& watcher : directoryWatchers_)
        watchers.push_back(watcher.get());
    return watchers;
}

DesktopEntrySet AppsDiscoveryService::allApps() const
{
    DesktopEntrySet apps = appsSeenRunning_;
    for (const DesktopEntrySet& folder : appsByDirectory_)
        apps.unite(folder);
    return apps;
}

QStringList AppsDiscoveryService::applicationFolders() const
{
    QSet<QString> folders = services_.store.builtInList();
    folders.unite(services_.store.userDirectories());
    QStringList sorted(folders.cbegin(), folders.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QStringList AppsDiscoveryService::applicationRoots() const
{
    QStringList roots;
    for (const QString& data : services_.dataDirectories)
        roots.push_back(QDir::cleanPath(data + QStringLiteral("/applications")));
    return roots;
}

DesktopEntrySet AppsDiscoveryService::scanDirectory(const QString& folder, const QStringList& applicationRoots)
{
    DesktopEntrySet found;
    const QString top = QDir::cleanPath(homeFolder::expandingTilde(folder));
    if (!QFileInfo(top).isDir())
        return found;
    QString idRoot = top;
    for (const QString& root : applicationRoots) {
        if (top == root || top.startsWith(root + u'/')) {
            idRoot = root;
            break;
        }
    }
    QString canonical;
    auto onFolder = [&canonical](const QString& walked) { canonical = QDir(walked).canonicalPath(); };
    auto onFile = [&](const QFileInfo& info) {
        if (!hasAllowedExtension(info.fileName()))
            return;
        QString id = info.filePath().mid(idRoot.size() + 1);
        id.chop(info.suffix().size() + 1);
        id.replace(u'/', u'-');
        if (auto entry = DesktopEntry::open(info.filePath(), id, canonical))
            found.insert(*entry);
    };
    // Hidden items skipped, links to folders never followed.
    walkDesktopEntryFolder(top, onFolder, onFile);
    return found;
}

QCoro::Task<void> AppsDiscoveryService::refresh()
{
    QPointer<AppsDiscoveryService> self(this);
    setIsRefreshing(true);
    const quint64 refresh = ++refreshes_;
    const quint64 scan = ++scans_;
    const QStringList folders = applicationFolders();
    const QStringList roots = applicationRoots();
    // Every folder at once; the tasks run from the moment they are made.
    std::vector<QCoro::Task<DesktopEntrySet>> scans;
    scans.reserve(size_t(folders.size()));
    for (const QString& folder : folders)
        scans.push_back(runInPool([folder, roots] { return scanDirectory(folder, roots); }));
    AppsByDirectory found;
    for (size_t i = 0; i < scans.size(); ++i)
        found.insert(folders[qsizetype(i)], co_await std::move(scans[i]));
    if (!self || refresh != refreshes_)
        co_return;
    // A folder rescanned after this scan began keeps that fresher result.
    for (auto it = found.begin(); it != found.end(); ++it) {
        if (folderScans_.value(it.key()) > scan)
            it.value() = appsByDirectory_.value(it.key());
        else
            folderScans_.insert(it.key(), scan);
    }
    setAppsByDirectory(found);
    setIsRefreshing(false);
}

QCoro::Task<void> AppsDiscoveryService::rescanDirectory(QString folder)
{
    QPointer<AppsDiscoveryService> self(this);
    const quint64 number = ++scans_;
    const QStringList roots = applicationRoots();
    auto scan = [folder, roots] { return scanDirectory(folder, roots); };
    const DesktopEntrySet found = co_await runInPool(std::move(scan));
    // A folder that left the list meanwhile, or was scanned again since, keeps what it has.
    if (!self || !watchedFolders_.contains(folder) || folderScans_.value(folder) > number)
        co_return;
    folderScans_.insert(folder, number);
    appsByDirectory_.insert(folder, found);
    Q_EMIT appsByDirectoryChanged();
    Q_EMIT allAppsChanged();
}

std::vector<std::unique_ptr<DirectoryWatcher>> AppsDiscoveryService::makeDirectoryWatchers(const QStringList& folders)
{
    std::vector<std::unique_ptr<DirectoryWatcher>> watchers;
    for (const QString& folder : folders) {
        QPointer<AppsDiscoveryService> self(this);
        auto watcher = services_.makeDirectoryWatcher(homeFolder::expandingTilde(folder), [self, folder] {
            if (self)
                detach(self->rescanDirectory(folder), "AppsDiscoveryService");
        });
        watcher->startMonitoring();
        watchers.push_back(std::move(watcher));
    }
    return watchers;
}

void AppsDiscoveryService::stopDirectoryWatchers()
{
    for (const auto& watcher : directoryWatchers_)
        watcher->stopMonitoring();
    setDirectoryWatchers({});
}

void AppsDiscoveryService::setDirectoryWatchers(std::vector<std::unique_ptr<DirectoryWatcher>> watchers)
{
    directoryWatchers_ = std::move(watchers);
    Q_EMIT directoryWatchersChanged();
}

void AppsDiscoveryService::applicationFoldersChanged()
{
    const QStringList folders = applicationFolders();
    if (folders == watchedFolders_)
        return;
    startRunningAppsWatcher();
    detach(refreshRunningApps(), "AppsDiscoveryService");
    stopDirectoryWatchers();
    watchedFolders_ = folders;
    setDirectoryWatchers(makeDirectoryWatchers(folders));
    detach(refresh(), "AppsDiscoveryService");
}

void AppsDiscoveryService::startRunningAppsWatcher()
{
    runningAppsWatcher_.reset();
    Q_EMIT runningAppsWatcherChanged();
    QPointer<AppsDiscoveryService> self(this);
    runningAppsWatcher_ = std::make_unique<RunningAppsWatcher>(services_.windowServer, [self] {
        if (self)
            self->runningAppsMayHaveChanged();
    });
    Q_EMIT runningAppsWatcherChanged();
}

void AppsDiscoveryService::runningAppsMayHaveChanged()
{
    if (followingRunningApps_) {
        runningAppsChangedAgain_ = true;
        return;
    }
    detach(followRunningApps(), "AppsDiscoveryService");
}

QCoro::Task<void> AppsDiscoveryService::followRunningApps()
{
    QPointer<AppsDiscoveryService> self(this);
    followingRunningApps_ = true;
    do {
        runningAppsChangedAgain_ = false;
        co_await refreshRunningApps();
        if (!self)
            co_return;
    } while (runningAppsChangedAgain_);
    followingRunningApps_ = false;
}

QCoro::Task<void> AppsDiscoveryService::refreshRunningApps()
{
    QPointer<AppsDiscoveryService> self(this);
    const quint64 read = ++runningReads_;
    WindowServer& server = services_.windowServer;
    Accessibility& accessibility = services_.accessibility;

    auto listWindows = [&server] { return server.clientWindows(); };
    const QList<ClientWindow> windows = co_await runInPool(std::move(listWindows));
    if (!self)
        co_return;

    // One window per process, the topmost; desktop backgrounds and panels are no applications.
    QList<std::pair<qint32, quint32>> owners;
    QSet<qint32> seen;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (it->isDesktopElement || it->processIdentifier < 1 || seen.contains(it->processIdentifier))
            continue;
        seen.insert(it->processIdentifier);
        owners.push_back({it->processIdentifier, it->id});
    }
    // Which application each process runs, asked all at once.
    std::vector<QCoro::Task<std::optional<RunningApplication>>> asked;
    asked.reserve(size_t(owners.size()));
    for (const auto& [process, window] : std::as_const(owners))
        asked.push_back(accessibility.runningApplication(process));
    QList<std::pair<QString, quint32>> applications; // (id, window)
    for (size_t i = 0; i < asked.size(); ++i) {
        const std::optional<RunningApplication> application = co_await std::move(asked[i]);
        if (application && application->bundleIdentifier && !application->bundleIdentifier->isEmpty())
            applications.push_back({*application->bundleIdentifier, owners[qsizetype(i)].second});
    }
    if (!self)
        co_return;

    const QStringList dataDirectories = services_.dataDirectories;
    const QHash<quint32, QList<QImage>> known = iconsByWindow_;
    auto readEntries = [&server, applications, dataDirectories, known] {
        RunningSnapshot snapshot;
        for (const auto& [id, window] : applications) {
            const std::optional<QString> file = DesktopEntries::entryFile(id, dataDirectories);
            if (!file || !hasAllowedExtension(*file))
                continue;
            const std::optional<DesktopEntry> entry = DesktopEntry::open(*file, id);
            if (!entry || entry->isBackgroundOnly() || snapshot.entries.contains(*entry))
                continue;
            snapshot.entries.insert(*entry);
            // A window's icons are read once; one that offered none may set them later.
            QList<QImage> icons = known.value(window);
            if (icons.isEmpty())
                icons = server.windowIcons(window);
            if (!icons.isEmpty())
                snapshot.iconsByWindow.insert(window, icons);
            snapshot.icons.insert(entry->path, icons);
        }
        return snapshot;
    };
    RunningSnapshot snapshot = co_await runInPool(std::move(readEntries));
    // A later look that has already been applied knows better.
    if (!self || read < runningApplied_)
        co_return;
    runningApplied_ = read;
    runningIcons_ = std::move(snapshot.icons);
    iconsByWindow_ = std::move(snapshot.iconsByWindow);
    setAppsSeenRunning(snapshot.entries);
}

QIcon AppsDiscoveryService::appIcon(const DesktopEntry& entry) const
{
    return vx::appIcon(entry, appsSeenRunning_.contains(entry) ? runningIcons_.value(entry.path) : QList<QImage>());
}

void AppsDiscoveryService::setIsRefreshing(bool refreshing)
{
    if (refreshing == isRefreshing_)
        return;
    isRefreshing_ = refreshing;
    Q_EMIT isRefreshingChanged();
}

void AppsDiscoveryService::setAppsSeenRunning(const DesktopEntrySet& apps)
{
    if (apps == appsSeenRunning_)
        return;
    appsSeenRunning_ = apps;
    Q_EMIT appsSeenRunningChanged();
    Q_EMIT allAppsChanged();
}

void AppsDiscoveryService::setAppsByDirectory(const AppsByDirectory& apps)
{
    if (apps == appsByDirectory_)
        return;
    appsByDirectory_ = apps;
    Q_EMIT appsByDirectoryChanged();
    Q_EMIT allAppsChanged();
}

} // namespace vx
