#pragma once

#include <QString>

namespace vx {

// Makes `path` (and missing parents) a folder only this user may enter: created 0700, and
// accepted only when it is a folder (not a link) owned by this user, its mode then narrowed to
// 0700. False when it cannot be had so.
bool ensurePrivateFolder(const QString& path);

// The folder for this user's local sockets: $XDG_RUNTIME_DIR when it is a folder of this user
// that only they may enter; otherwise the application's own folder under the user's cache
// folder ("com.vextaro.Vextaro/sockets", 0700), never the shared temporary folder. Empty when
// neither can be had.
QString privateRuntimeFolder();

// The application's own folder for files it hands to other programs of this user for as long
// as this run needs them (a page for the browser): "com.vextaro.Vextaro" in $XDG_RUNTIME_DIR
// when that folder is this user's alone, else "com.vextaro.Vextaro/run" under the user's cache
// folder; 0700, owner and mode checked. Empty when it cannot be had.
QString privateApplicationRunFolder();

// Whether the process at the other end of a connected local socket runs as this user (asked
// of the kernel: SO_PEERCRED). Both ends check: a server squatting the path is refused too.
bool peerIsThisUser(qintptr socketDescriptor);

} // namespace vx
