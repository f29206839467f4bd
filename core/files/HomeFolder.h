#pragma once

// The home folder as "~": expanded in paths the user or the model writes, abbreviated in paths
// shown. Only the home folder itself is "~"; "~user" is never looked up.

#include <QString>

namespace vx::homeFolder {

// The user's home folder with no trailing separator ("/" stays "/").
QString path();

// "~" is the home folder and "~/rest" is inside it; anything else ("~user", "a/~", "") is
// returned as it is.
QString expandingTilde(const QString& path, const QString& home = homeFolder::path());

// The home folder written "~" for display: "/home/bob" -> "~", "/home/bob/x" -> "~/x". A path
// that only starts with the same letters ("/home/bobby") stays as it is, and so does every
// path when the home folder is the root.
QString abbreviatingTilde(const QString& path, const QString& home = homeFolder::path());

} // namespace vx::homeFolder
