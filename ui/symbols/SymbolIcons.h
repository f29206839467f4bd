#pragma once

// Symbols as the views name them ("folder.fill", "arrow.right"), drawn in one colour. A symbol
// with a freedesktop icon name is drawn from the icon theme when the theme has that icon in its
// one-colour form ("folder-symbolic"); every other case draws our own SVG (icons/<name>.svg),
// which every symbol has. A full-colour theme icon is never used: tinted, it would be a blob.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace vx::symbols {

// Every symbol name the views use, in the table's order.
const QStringList& names();

// The freedesktop icon name that stands for a symbol ("go-previous"), or "" when none fits.
QString themeIconName(const QString& symbol);

// The symbol fitted into size × size points (aspect kept, centred), every opaque pixel in
// `color`; a square pixmap of ceil(size × ratio) pixels. A name without a drawing gives the
// square empty.
QPixmap tinted(const QString& symbol, qreal size, const QColor& color, qreal devicePixelRatio = 1.0);

// The symbol as an icon in `color` at any size; disabled, at 40 % of its opacity; selected, in
// `selectedColor` when one is given (a list's highlighted text).
QIcon icon(const QString& symbol, const QColor& color, const QColor& selectedColor = QColor());

} // namespace vx::symbols
