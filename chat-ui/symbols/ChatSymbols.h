#pragma once

// The chat's symbols: our own SVG drawings named after the symbol ("arrow.up"), drawn in one
// colour. A name without a drawing falls back to the application's symbol table.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vx::chatui {

bool hasChatSymbol(const QString& symbol);
// The symbol fitted into size x size (aspect kept, centred), every opaque pixel in `color`.
QPixmap chatSymbol(const QString& symbol, qreal size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon chatSymbolIcon(const QString& symbol, const QColor& color);

} // namespace vx::chatui
