#pragma once

#include "core/runtime/Actor.h"
#include "platform/filesystem/FileSystemWatcher.h"

#include <memory>
#include <optional>

namespace vx {

// A tree watcher on inotify, an actor: one inotify instance with a watch on every folder of
// the trees, kept on its own thread ("com.vextaro.Vextaro.filesystemwatcher"), which also
// reads the events. A folder created in a tree is watched at once and whatever it already
// holds counts as changed; a folder moved within a tree keeps its watches under its new path;
// a folder moved out loses them; a folder moved in from outside is watched and handed to
// `rescanHint`. When a watch cannot be added because the system's limit is reached, the
// folder goes to `rescanHint` and its subtree stays unwatched. The debounce runs on the GUI
// thread, where `callback` is called.
class InotifyFileSystemWatcher final : public FileSystemWatcher {
public:
    static constexpr Milliseconds debounceInterval{5000};

    struct Options {
        // The number of watches this watcher may add; beyond it adding one fails as at the
        // system's limit (tests and benchmarks). Nothing: only the system's limit.
        std::optional<qsizetype> watchBudget;
    };

    InotifyFileSystemWatcher(Callback callback, RescanHint rescanHint = {}, Scheduler& scheduler = systemScheduler(),
                             Options options = {});
    ~InotifyFileSystemWatcher() override;
    InotifyFileSystemWatcher(const InotifyFileSystemWatcher&) = delete;
    InotifyFileSystemWatcher& operator=(const InotifyFileSystemWatcher&) = delete;

    QCoro::Task<void> start(QStringList paths) override;
    QCoro::Task<void> stop() override;

    // Takes one event as if the kernel had reported it for `path`, on the actor: a rescan
    // goes to `rescanHint`, a change joins the pending set and pushes the delivery back.
    QCoro::Task<void> handleEvent(QString path, quint32 mask);

    // How many folders are watched now.
    QCoro::Task<qsizetype> watchedFolderCount();
    // How many paths wait for the next delivery. Safe from any thread.
    qsizetype pendingChangeCount() const;

private:
    struct Shared;
    struct Tree;

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Tree> tree_;
    // Declared last, so its thread has ended before the tree goes.
    Actor actor_;
};

} // namespace vx
