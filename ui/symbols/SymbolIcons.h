#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vx::symbols {

// The icon for a symbol name as the views use it ("folder.fill", "trash"): the desktop
// theme's icon of the same meaning, else Qt's own standard icon, else a plain drawn mark, so
// a view never shows an empty place where a symbol belongs.
QIcon icon(const QString& symbol);

// The symbol drawn `size` points high in one colour (the theme's icon used as a mask).
QPixmap tinted(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);

} // namespace vx::symbols
