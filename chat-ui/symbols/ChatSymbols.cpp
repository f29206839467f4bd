#include "chat-ui/symbols/ChatSymbols.h"

#include "ui/symbols/SymbolIcons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace vx::chatui {
namespace {
QString symbolPath(const QString& symbol)
{
    return QStringLiteral(":/vextaro/chat/icons/") + symbol + QStringLiteral(".svg");
}
} // namespace

bool hasChatSymbol(const QString& symbol)
{
    return QFile::exists(symbolPath(symbol));
}

QPixmap chatSymbol(const QString& symbol, qreal size, const QColor& color, qreal devicePixelRatio)
{
    const int side = std::max(1, int(std::ceil(size * devicePixelRatio)));
    if (!hasChatSymbol(symbol))
        return vx::symbols::tinted(symbol, int(std::ceil(size)), color, devicePixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(symbolPath(symbol));
    QSizeF natural = renderer.defaultSize();
    if (natural.isEmpty())
        natural = QSizeF(side, side);
    const QSizeF fitted = natural.scaled(side, side, Qt::KeepAspectRatio);
    const QRectF target((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted.width(), fitted.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon chatSymbolIcon(const QString& symbol, const QColor& color)
{
    QIcon icon;
    for (int side : {16, 24, 32, 48})
        icon.addPixmap(chatSymbol(symbol, side, color));
    return icon;
}

} // namespace vx::chatui
