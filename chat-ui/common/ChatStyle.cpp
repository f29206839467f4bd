#include "chat-ui/common/ChatStyle.h"

#include <QEasingCurve>

#include <algorithm>

namespace vx::chatui {

QColor primaryColor(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(std::clamp<qreal>(opacity, 0, 1));
    return color;
}

QColor secondaryColor(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(std::clamp<qreal>(0.55 * opacity, 0, 1));
    return color;
}

QColor redColor()
{
    return QColor(255, 69, 58);
}

QColor greenColor()
{
    return QColor(48, 209, 88);
}

qreal easeInOut(qreal progress)
{
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return bezier;
    }();
    return curve.valueForProgress(std::clamp<qreal>(progress, 0, 1));
}

} // namespace vx::chatui
