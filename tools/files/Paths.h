#pragma once

// Paths as the model writes them, in one standard form before any use.

#include <QString>

namespace vx::tools {

// A leading "~" (alone or before a separator) expanded to the home folder, repeated
// separators and "." components removed, ".." resolved in absolute paths (never above the
// root), no trailing separator. Relative paths stay relative; ".." stays in them.
QString standardizedPath(const QString& path);
// The standard form without its last component: "/a/b" -> "/a", "/a" -> "/", "a" -> "".
QString deletingLastPathComponent(const QString& standardPath);

} // namespace vx::tools
