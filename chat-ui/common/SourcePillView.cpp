#include "chat-ui/common/SourcePillView.h"

#include "chat-ui/common/Zoom.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vx::chatui {
namespace {
constexpr qreal pillPaddingX = 10;
constexpr qreal pillPaddingY = 6;
constexpr qreal pillSpacing = 6;
constexpr qreal pillPoints = 12;
} // namespace

SourcePillView::SourcePillView(QString systemImage, QString text, QString axLabel, QWidget* parent)
    : QWidget(parent)
    , systemImage_(std::move(systemImage))
    , text_(std::move(text))
    , axLabel_(std::move(axLabel))
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(tr("%1: %2").arg(axLabel_, text_));
}

QFont SourcePillView::pillFont() const
{
    return zoomedFont(this, pillPoints, QFont::Normal);
}

qreal SourcePillView::symbolSide() const
{
    // The symbol is set in the same 12-point type as the text: as tall as its cap height
    // plus a little, like a glyph of that font.
    return QFontMetricsF(pillFont()).height() * 0.8;
}

QSize SourcePillView::sizeHint() const
{
    const QFontMetricsF metrics(pillFont());
    const qreal width = pillPaddingX + symbolSide() + pillSpacing + metrics.horizontalAdvance(text_) + pillPaddingX;
    const qreal height = pillPaddingY + std::max(symbolSide(), metrics.height()) + pillPaddingY;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize SourcePillView::minimumSizeHint() const
{
    const QFontMetricsF metrics(pillFont());
    const qreal width = pillPaddingX + symbolSide() + pillSpacing + metrics.horizontalAdvance(QChar(0x2026)) + pillPaddingX;
    return {int(std::ceil(width)), sizeHint().height()};
}

QString SourcePillView::shownText() const
{
    const QFontMetricsF metrics(pillFont());
    const qreal available = width() - 2 * pillPaddingX - symbolSide() - pillSpacing;
    return metrics.elidedText(text_, Qt::ElideRight, std::max<qreal>(0, available));
}

bool SourcePillView::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType() || event->type() == QEvent::ParentChange) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

void SourcePillView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, style::textSecondary(0.12));
    // The border lies inside the capsule's edge.
    const QRectF inner = bounds.adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath border;
    border.addRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    painter.strokePath(border, QPen(style::textSecondary(0.25), 0.5));

    const qreal side = symbolSide();
    const QRectF content = bounds.adjusted(pillPaddingX, pillPaddingY, -pillPaddingX, -pillPaddingY);
    const QPixmap symbol = symbols::tinted(systemImage_, side, style::textPrimary(), devicePixelRatioF());
    const QRectF symbolRect(content.left(), content.center().y() - side / 2, side, side);
    painter.drawPixmap(symbolRect, symbol, QRectF(QPointF(0, 0), QSizeF(symbol.size())));
    painter.setFont(pillFont());
    painter.setPen(style::textPrimary());
    const QRectF textRect(symbolRect.right() + pillSpacing, content.top(),
                          content.right() - symbolRect.right() - pillSpacing, content.height());
    painter.drawText(textRect, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

} // namespace vx::chatui
