#pragma once

#include "core/notifications/NotificationCenter.h"
#include "core/runtime/Actor.h"
#include "documents/pipeline/TaskTracker.h"
#include "platform/filesystem/FileSystemWatcher.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <memory>

namespace vx {

class DocumentLocationsManager;
class FileHandlerRegistry;

// The entrance of the document pipeline: lists the candidate files of the valid indexed
// folders and watches those folders, and announces what it finds ("documents.foldersUpdated",
// "documents.filesDiscovered" in slices of 200, "documents.fileChanged"); it never calls a
// later stage. A full rescan runs when the service is made and after every change of the
// chosen folders; a change that comes while such a rescan runs is taken by one more rescan
// right after it. Folders are walked on the service's own actor, never on the GUI thread.
// Observable; GUI thread.
class ScannerService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QList<QUrl> watchedDirectories READ watchedDirectories NOTIFY watchedDirectoriesChanged)
public:
    static constexpr int discoverySliceSize = 200;

    // The application's, over the shared locations manager with the inotify watcher.
    static ScannerService& shared();

    // Starts the first full rescan at the GUI thread's next turn.
    ScannerService(DocumentLocationsManager& locations, const FileHandlerRegistry& registry,
                   NotificationCenter& notifications = NotificationCenter::shared(),
                   FileSystemWatcher::Factory watcherFactory = FileSystemWatcher::factory(), QObject* parent = nullptr);
    ~ScannerService() override;

    // Announces the valid folders, restarts the watcher over them and announces every
    // candidate file. Also the failed files' "Retry All".
    QCoro::Task<void> rescanAll();

    // True while a full rescan walks folders.
    bool isScanning() const { return scanning_ > 0; }
    // The valid folders of the latest full rescan.
    QList<QUrl> watchedDirectories() const { return watchedDirectories_; }

Q_SIGNALS:
    void isScanningChanged(bool isScanning);
    void watchedDirectoriesChanged();

private:
    // The watcher's callbacks: changed paths (GUI thread), a folder to list again.
    void handleFileChanges(const QSet<QUrl>& urls);
    void rescanDirectory(const QUrl& folder);
    void folderListChanged();
    QCoro::Task<void> rescanForChanges();
    QCoro::Task<QList<QUrl>> enumerate(QUrl folder);

    DocumentLocationsManager& locations_;
    const FileHandlerRegistry& registry_;
    NotificationCenter& notifications_;
    const FileSystemWatcher::Factory watcherFactory_;

    std::shared_ptr<FileSystemWatcher> watcher_;
    int scanning_ = 0;
    QList<QUrl> watchedDirectories_;
    bool changeRescanRunning_ = false;
    bool changeRescanAgain_ = false;

    TaskTracker tasks_{"ScannerService"};
    Actor actor_;
};

} // namespace vx
