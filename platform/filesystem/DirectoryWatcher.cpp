#include "platform/filesystem/DirectoryWatcher.h"

#include "platform/filesystem/linux/InotifyDirectoryWatcher.h"

namespace vx {

std::unique_ptr<DirectoryWatcher> DirectoryWatcher::create(const QString& path, std::function<void()> onChange,
                                                           Scheduler& scheduler)
{
    return std::make_unique<InotifyDirectoryWatcher>(path, std::move(onChange), scheduler);
}

DirectoryWatcher::Factory DirectoryWatcher::factory(Scheduler& scheduler)
{
    return [&scheduler](const QString& path, std::function<void()> onChange) {
        return create(path, std::move(onChange), scheduler);
    };
}

} // namespace vx
