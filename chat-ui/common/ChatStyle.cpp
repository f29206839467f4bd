#include "chat-ui/common/ChatStyle.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

namespace vx::chatui {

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
