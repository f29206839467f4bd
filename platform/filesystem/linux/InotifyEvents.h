#pragma once

#include <QString>
#include <QUrl>

namespace vx {

enum class InotifyEventKind {
    ignored,
    // Something under a watched folder was created, deleted, moved or written.
    change,
    // The kernel could not tell what changed: the folder must be looked at again.
    rescan,
};

// What one inotify event means to a tree watcher, from its raw flags: a queue overflow asks
// for a rescan whatever else it carries; an item created, deleted, moved in or out, or closed
// after writing, and a watched folder deleted or moved, is a change; anything else (attribute
// changes, opening, reading, the end of a watch, an unmount) is ignored.
InotifyEventKind classifyInotifyEvent(quint32 mask);

// The file URL under which a watcher reports a path: "." and ".." resolved, no trailing slash.
QUrl standardizedFileUrl(const QString& path);

} // namespace vx
