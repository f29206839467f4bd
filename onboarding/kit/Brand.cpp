#include "onboarding/kit/Brand.h"

#include "ui/style/Styles.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vx::onboarding_look {

QColor brand(qreal opacity)
{
    QColor color = style::brand();
    color.setAlphaF(opacity);
    return color;
}

QColor white(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(opacity);
    return color;
}

QFont font(qreal size, QFont::Weight weight)
{
    QFont result;
    result.setPointSizeF(size);
    result.setWeight(weight);
    return result;
}

QFont brandTitle() { return font(36, QFont::DemiBold); }
QFont brandHeadline() { return font(24, QFont::DemiBold); }
QFont brandBody() { return font(16); }

void fillBrandGradientEllipse(QPainter& painter, const QRectF& rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, brand(0.9));
    gradient.setColorAt(1, brand(0.7));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(rect);
}

void paintSoftCard(QPainter& painter, const QRectF& rect, qreal borderWidth)
{
    const QRectF inner = rect.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    paintRoundedShadow(painter, inner, 16, brand(0.1), 4, QPointF(0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.02));
    painter.drawRoundedRect(inner, 16, 16);
    painter.setBrush(white(0.04)); // the thin material, over the window's dark background
    painter.drawRoundedRect(inner, 16, 16);
    QLinearGradient border(inner.topLeft(), inner.bottomRight());
    border.setColorAt(0, white(0.4));
    border.setColorAt(0.5, white(0.2));
    border.setColorAt(1, white(0.3));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(border), borderWidth));
    painter.drawRoundedRect(inner, 16, 16);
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

} // namespace vx::onboarding_look
