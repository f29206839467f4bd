#include "documents/scanning/ScannerService.h"

#include "core/config/BundleIdentifier.h"
#include "core/files/LocalPaths.h"
#include "core/runtime/Async.h"
#include "documents/extraction/FileHandlers.h"
#include "documents/locations/DocumentLocationsManager.h"
#include "documents/locations/FileFilters.h"
#include "documents/pipeline/PipelineNotifications.h"

#include <QFile>
#include <QPointer>

#include <sys/stat.h>

#include <cerrno>

namespace vx {

namespace names = documentNotifications;
namespace keys = documentNotifications::keys;

ScannerService& ScannerService::shared()
{
    static auto* scanner = new ScannerService(DocumentLocationsManager::shared(), FileHandlerRegistry::shared());
    return *scanner;
}

ScannerService::ScannerService(DocumentLocationsManager& locations, const FileHandlerRegistry& registry,
                               NotificationCenter& notifications, FileSystemWatcher::Factory watcherFactory, QObject* parent)
    : QObject(parent)
    , locations_(locations)
    , registry_(registry)
    , notifications_(notifications)
    , watcherFactory_(std::move(watcherFactory))
    , actor_(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".documentScanner"))
{
    tasks_.start(Executor::main(), [this] { return rescanAll(); });
    connect(&locations_, &DocumentLocationsManager::directoriesChanged, this, &ScannerService::folderListChanged);
}

ScannerService::~ScannerService()
{
    disconnect(&locations_, nullptr, this, nullptr);
    tasks_.waitUntilIdle();
    watcher_.reset();
}

void ScannerService::folderListChanged()
{
    if (changeRescanRunning_) {
        changeRescanAgain_ = true;
        return;
    }
    changeRescanRunning_ = true;
    tasks_.start(Executor::main(), [this] { return rescanForChanges(); });
}

QCoro::Task<void> ScannerService::rescanForChanges()
{
    do {
        changeRescanAgain_ = false;
        co_await rescanAll();
    } while (changeRescanAgain_);
    changeRescanRunning_ = false;
}

QCoro::Task<QList<QUrl>> ScannerService::enumerate(QUrl folder)
{
    auto walk = [this, folder] { return enumerateIndexableFiles(folder, registry_); };
    co_return co_await actor_.run(std::move(walk));
}

QCoro::Task<void> ScannerService::rescanAll()
{
    const QList<QUrl> folders = locations_.validDirectories();
    if (folders != watchedDirectories_) {
        watchedDirectories_ = folders;
        Q_EMIT watchedDirectoriesChanged();
    }
    notifications_.post(names::foldersUpdated, {{keys::directories, QVariant::fromValue(folders)}});

    if (auto old = std::exchange(watcher_, nullptr))
        co_await old->stop();
    QStringList paths;
    for (const QUrl& folder : folders)
        paths.append(folder.toLocalFile());
    if (!paths.isEmpty()) {
        QPointer<ScannerService> self(this);
        auto onChanges = [self](const QSet<QUrl>& urls) {
            if (self)
                self->handleFileChanges(urls);
        };
        // Arrives on the watcher's thread: `this` only names the receiver, whose going
        // drops the call.
        auto onRescanHint = [this](const QUrl& folder) {
            QMetaObject::invokeMethod(
                this, [this, folder] { rescanDirectory(folder); }, Qt::QueuedConnection);
        };
        std::shared_ptr<FileSystemWatcher> watcher = watcherFactory_(std::move(onChanges), std::move(onRescanHint));
        watcher_ = watcher;
        co_await watcher->start(paths);
    }

    if (scanning_++ == 0)
        Q_EMIT isScanningChanged(true);
    for (const QUrl& folder : folders) {
        const QList<QUrl> found = co_await enumerate(folder);
        for (qsizetype first = 0; first < found.size(); first += discoverySliceSize) {
            notifications_.post(names::filesDiscovered,
                                {{keys::urls, QVariant::fromValue(found.mid(first, discoverySliceSize))}});
        }
    }
    if (--scanning_ == 0)
        Q_EMIT isScanningChanged(false);
}

void ScannerService::rescanDirectory(const QUrl& folder)
{
    tasks_.start(Executor::main(), [this, folder]() -> QCoro::Task<void> {
        const QList<QUrl> found = co_await enumerate(folder);
        // One list, also when it is empty.
        notifications_.post(names::filesDiscovered, {{keys::urls, QVariant::fromValue(found)}});
    });
}

void ScannerService::handleFileChanges(const QSet<QUrl>& urls)
{
    tasks_.start(Executor::main(), [this, urls]() -> QCoro::Task<void> {
        // The checks touch the disk: off the GUI thread, in the set's order.
        auto classify = [this, urls] {
            QList<std::pair<QUrl, QString>> changes;
            for (const QUrl& url : urls) {
                if (hasExcludedPathComponent(url) || hasExcludedAncestor(url))
                    continue;
                struct stat info {};
                const QByteArray path = localPaths::toBytes(url.toLocalFile());
                if (::lstat(path.constData(), &info) != 0 && errno == ENOENT)
                    changes.append({url, names::kinds::deleted});
                else if (isIndexableFile(url, true, registry_))
                    changes.append({url, names::kinds::modified});
            }
            return changes;
        };
        const auto changes = co_await actor_.run(std::move(classify));
        for (const auto& [url, kind] : changes)
            notifications_.post(names::fileChanged, {{keys::url, url}, {keys::kind, kind}});
    });
}

} // namespace vx
