#pragma once

#include "core/runtime/Timer.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace vx {

// Watches whole folder trees and hands over what changed in them: the items created,
// deleted, moved or written, as one set of file URLs (each path once, "." and ".." resolved)
// on the GUI thread five seconds after the last such change; every change pushes the
// delivery back. Where the system cannot tell what changed under a folder (its queue of
// events overflowed, a folder could not be watched, a folder moved in whose contents nobody
// watched), `rescanHint` receives that folder at once, on the watcher's own thread: its
// receiver hops to its own. Attribute-only changes are ignored. Start and stop from the GUI
// thread or an actor.
class FileSystemWatcher {
public:
    using Callback = std::function<void(const QSet<QUrl>& urls)>;
    using RescanHint = std::function<void(const QUrl& folder)>;
    using Factory = std::function<std::unique_ptr<FileSystemWatcher>(Callback callback, RescanHint rescanHint)>;

    // Stops watching; nothing is delivered afterwards.
    virtual ~FileSystemWatcher() = default;

    // Stops, then watches these trees. An empty list leaves the watcher stopped.
    virtual QCoro::Task<void> start(QStringList paths) = 0;
    // Stops watching; changes not yet delivered are dropped.
    virtual QCoro::Task<void> stop() = 0;

    // The inotify watcher; its debounce is timed by `scheduler`.
    static std::unique_ptr<FileSystemWatcher> create(Callback callback, RescanHint rescanHint = {},
                                                     Scheduler& scheduler = systemScheduler());
    static Factory factory(Scheduler& scheduler = systemScheduler());
};

} // namespace vx
