#pragma once

#include <QList>
#include <QUrl>

#include <optional>

namespace vx {

// The user's folders that the file-access settings offer: the XDG user folders music,
// videos, desktop, pictures, documents and download, in that order, as set in
// $XDG_CONFIG_HOME/user-dirs.dirs. A folder that is unset, or set to the home folder itself
// (where XDG falls back to), is left out.
QList<QUrl> standardUserFolderURLs();

// iCloud Drive has no counterpart on Linux: nothing.
std::optional<QUrl> iCloudDriveDirectoryURL();

// The folders of cloud-storage providers have no common place on Linux: none.
QList<QUrl> cloudStorageFolderURLs();

} // namespace vx
