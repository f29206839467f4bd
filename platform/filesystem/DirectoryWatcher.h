#pragma once

#include "core/runtime/Timer.h"

#include <QString>

#include <functional>
#include <memory>

namespace vx {

// Watches the entries of one folder: `onChange` runs on the GUI thread half a second after
// each change the system reports (an entry created, deleted, or moved in or out, and the
// folder itself deleted or moved). Attribute changes and changes deeper in the tree do not
// count; changes that arrive together count once. A folder that cannot be watched (missing,
// unreadable) leaves the watcher inert, silently. Made and used on the GUI thread.
class DirectoryWatcher {
public:
    using Factory = std::function<std::unique_ptr<DirectoryWatcher>(const QString& path, std::function<void()> onChange)>;

    // Stops watching.
    virtual ~DirectoryWatcher() = default;

    // Begins watching; does nothing while it watches.
    virtual void startMonitoring() = 0;
    // Stops watching and lets go of what the watch held. Calls already scheduled still come
    // while the watcher exists.
    virtual void stopMonitoring() = 0;

    virtual QString path() const = 0;
    // Started, and the folder could be watched.
    virtual bool isMonitoring() const = 0;

    // The inotify watcher; its half-second delay is timed by `scheduler`.
    static std::unique_ptr<DirectoryWatcher> create(const QString& path, std::function<void()> onChange,
                                                    Scheduler& scheduler = systemScheduler());
    // Makes such watchers.
    static Factory factory(Scheduler& scheduler = systemScheduler());
};

} // namespace vx
