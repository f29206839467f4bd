#include "onboarding/kit/Brand.h"

#include "ui/style/Styles.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vx::onboarding::look {

QFont font(qreal size, QFont::Weight weight)
{
    return style::systemFont(size, weight);
}

QFont brandTitle()
{
    return style::brandTitle();
}
QFont brandHeadline()
{
    return style::brandHeadline();
}
QFont brandBody()
{
    return style::brandBody();
}

void fillBrandGradientEllipse(QPainter& painter, const QRectF& rect)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::brandGradient(rect));
    painter.drawEllipse(rect);
}

void paintSoftCard(QPainter& painter, const QRectF& rect, qreal borderWidth)
{
    style::paintSoftCard(painter, rect, borderWidth);
}

void paintRoundedShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal blur, QPointF offset)
{
    if (color.alpha() == 0 || blur <= 0)
        return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const int steps = qMax(2, int(blur));
    for (int step = steps; step >= 1; --step) {
        QColor ring = color;
        ring.setAlphaF(color.alphaF() / steps);
        const qreal grow = blur * step / steps;
        painter.setPen(QPen(ring, 1.5));
        painter.drawRoundedRect(rect.translated(offset).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    painter.restore();
}

void makePlain(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setTextFormat(Qt::PlainText);
}

} // namespace vx::onboarding::look
