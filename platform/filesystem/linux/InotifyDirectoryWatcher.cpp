#include "platform/filesystem/linux/InotifyDirectoryWatcher.h"

#include "core/runtime/Actor.h"
#include "core/runtime/Scheduler.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

namespace vx {

// The descriptor and, on the reading thread, the notifier that reads it.
struct InotifyDirectoryWatcher::Source {
    int descriptor = -1;
    QSocketNotifier* notifier = nullptr;
};

InotifyDirectoryWatcher::InotifyDirectoryWatcher(QString path, std::function<void()> onChange, Scheduler& scheduler)
    : path_(std::move(path))
    , onChange_(std::move(onChange))
    , scheduler_(scheduler)
{
}

InotifyDirectoryWatcher::~InotifyDirectoryWatcher()
{
    stopMonitoring();
}

Actor& InotifyDirectoryWatcher::queue()
{
    // Lives as long as the process: watchers may stop at any time until it ends.
    static auto* actor = new Actor(QStringLiteral("directory_monitor_queue"));
    return *actor;
}

void InotifyDirectoryWatcher::startMonitoring()
{
    if (source_)
        return;
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0)
        return;
    // The folder's own entries, and the folder itself going away; not what lies deeper.
    constexpr quint32 mask =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (inotify_add_watch(descriptor, QFile::encodeName(path_).constData(), mask) < 0) {
        ::close(descriptor);
        return;
    }
    descriptor_ = descriptor;
    auto source = std::make_shared<Source>();
    source->descriptor = descriptor;
    source_ = source;

    std::weak_ptr<int> alive = alive_;
    queue().post([source, alive, this] {
        source->notifier = new QSocketNotifier(source->descriptor, QSocketNotifier::Read);
        QObject::connect(source->notifier, &QSocketNotifier::activated, source->notifier, [source, alive, this] {
            // Everything the kernel has queued is one delivery.
            alignas(inotify_event) char buffer[4096];
            bool delivered = false;
            while (::read(source->descriptor, buffer, sizeof buffer) > 0)
                delivered = true;
            if (!delivered)
                return;
            Executor::main().post([alive, this] {
                if (!alive.expired())
                    scheduleChange();
            });
        });
    });
}

void InotifyDirectoryWatcher::scheduleChange()
{
    std::weak_ptr<int> alive = alive_;
    scheduler_.schedule(delay, [alive, this] {
        if (!alive.expired())
            onChange_();
    });
}

void InotifyDirectoryWatcher::stopMonitoring()
{
    if (!source_)
        return;
    std::shared_ptr<Source> source = std::move(source_);
    descriptor_ = -1;
    // After the job that made the notifier, on the same thread.
    queue().post([source] {
        delete source->notifier;
        source->notifier = nullptr;
        ::close(source->descriptor);
    });
}

} // namespace vx
