#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;
class QWidget;

namespace vx::onboarding::look {

// The onboarding's fonts and painted shapes; its colours are the named colours of ui/style.

// The system font at a size in device-independent pixels and a weight.
QFont font(qreal size, QFont::Weight weight = QFont::Normal);
QFont brandTitle();    // 36 semibold
QFont brandHeadline(); // 24 semibold
QFont brandBody();     // 16 regular

// An ellipse filled with the brand gradient.
void fillBrandGradientEllipse(QPainter& painter, const QRectF& rect);
// The shared soft card.
void paintSoftCard(QPainter& painter, const QRectF& rect, qreal borderWidth);
// A soft shadow under a shape, drawn as a few widening translucent strokes.
void paintRoundedShadow(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal blur,
                        QPointF offset);

// Text shown as it is: no rich text, whatever it contains.
void makePlain(QWidget* label);

} // namespace vx::onboarding::look
