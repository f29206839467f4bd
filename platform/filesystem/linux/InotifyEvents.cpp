#include "platform/filesystem/linux/InotifyEvents.h"

#include <QDir>

#include <sys/inotify.h>

namespace vx {

InotifyEventKind classifyInotifyEvent(quint32 mask)
{
    if (mask & IN_Q_OVERFLOW)
        return InotifyEventKind::rescan;
    constexpr quint32 changes =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
    if (mask & changes)
        return InotifyEventKind::change;
    return InotifyEventKind::ignored;
}

QUrl standardizedFileUrl(const QString& path)
{
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

} // namespace vx
