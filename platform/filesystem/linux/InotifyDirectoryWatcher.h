#pragma once

#include "platform/filesystem/DirectoryWatcher.h"

#include <memory>

namespace vx {

class Actor;

// A directory watcher on inotify: one inotify instance with one watch on the folder's
// entries. Every such watcher reads its events on one shared thread,
// "directory_monitor_queue"; each batch read there schedules one call of `onChange`, half a
// second later on the GUI thread. Stopping closes the descriptor on that thread.
class InotifyDirectoryWatcher final : public DirectoryWatcher {
public:
    static constexpr Milliseconds delay{500};

    InotifyDirectoryWatcher(QString path, std::function<void()> onChange, Scheduler& scheduler = systemScheduler());
    ~InotifyDirectoryWatcher() override;
    InotifyDirectoryWatcher(const InotifyDirectoryWatcher&) = delete;
    InotifyDirectoryWatcher& operator=(const InotifyDirectoryWatcher&) = delete;

    void startMonitoring() override;
    void stopMonitoring() override;
    QString path() const override { return path_; }
    bool isMonitoring() const override { return source_ != nullptr; }

    // The inotify descriptor while watching, -1 otherwise (the descriptor of a stopped watch
    // is closed shortly after on the reading thread).
    int fileDescriptor() const { return descriptor_; }

private:
    struct Source;
    static Actor& queue();
    void scheduleChange();

    const QString path_;
    const std::function<void()> onChange_;
    Scheduler& scheduler_;
    int descriptor_ = -1;
    std::shared_ptr<Source> source_;
    // Expires with the watcher: calls already on their way check it on the GUI thread.
    const std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vx
