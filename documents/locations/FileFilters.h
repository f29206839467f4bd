#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

// Which files inside the indexed folders are candidates for indexing. Linux has no hidden
// flag and no packages of its own: an item is hidden when its name begins with ".", and a
// package is a folder named like a document that macOS keeps as a folder (".rtfd", ".pages")
// or an application bundle (".app"). Pure functions over the file system: any thread.
namespace vx {

class FileHandlerRegistry;

// Folder names never descended into ("node_modules", ".git", "build", ...): exact and
// case-sensitive.
const QSet<QString>& excludedDirectoryNames();
// Asset catalogs and their image sets.
const QSet<QString>& excludedPathExtensions();
const QSet<QString>& packageExtensions();

// Some component of the standardized path, the last one included, is an excluded name.
bool hasExcludedPathComponent(const QUrl& url);
// The item or one of its ancestors below the root is hidden, a package, or an asset catalog
// (an image set). Works for paths that no longer exist, as far as names tell.
bool hasExcludedAncestor(const QUrl& url);
// A regular file (not a link, folder, package, FIFO, socket or device) of a type that some
// handler takes; sizes are not looked at. Unless `skipExclusionCheck`, the two tests above
// must not hold either.
bool isIndexableFile(const QUrl& url, bool skipExclusionCheck, const FileHandlerRegistry& registry);
bool isIndexableFile(const QUrl& url, bool skipExclusionCheck = false);

// The candidates below `folder`, in enumeration order (names sorted within each folder).
// Hidden items, packages' contents, excluded folders and asset catalogs are not entered;
// links are never followed, except `folder` itself when it is one. An unreadable entry is
// passed over. A folder that cannot be enumerated prints "Failed to enumerate directory: "
// and its URL, and gives nothing. Blocking: run it off the GUI thread.
QList<QUrl> enumerateIndexableFiles(const QUrl& folder, const FileHandlerRegistry& registry);
QList<QUrl> enumerateIndexableFiles(const QUrl& folder);

// The file URL of the standardized path: absolute, no "." or ".." segments, no doubled or
// trailing slash.
QUrl standardizedFileUrl(const QUrl& url);

} // namespace vx
