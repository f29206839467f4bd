#include "platform/filesystem/FileSystemWatcher.h"

#include "platform/filesystem/linux/InotifyFileSystemWatcher.h"

namespace vx {

std::unique_ptr<FileSystemWatcher> FileSystemWatcher::create(Callback callback, RescanHint rescanHint, Scheduler& scheduler)
{
    return std::make_unique<InotifyFileSystemWatcher>(std::move(callback), std::move(rescanHint), scheduler);
}

FileSystemWatcher::Factory FileSystemWatcher::factory(Scheduler& scheduler)
{
    return [&scheduler](Callback callback, RescanHint rescanHint) {
        return create(std::move(callback), std::move(rescanHint), scheduler);
    };
}

} // namespace vx
