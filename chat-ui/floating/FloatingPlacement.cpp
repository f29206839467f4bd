#include "chat-ui/floating/FloatingPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vx::chatui {
namespace {

bool placementContains(const QRectF& outer, const QRectF& inner)
{
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top()
           && inner.bottom() <= outer.bottom();
}

// Between y-down and y-up about the primary screen's bottom edge; its own inverse.
QRectF placementFlipped(const QRectF& rect, qreal primaryBottom)
{
    return QRectF(rect.x(), primaryBottom - rect.y() - rect.height(), rect.width(), rect.height());
}

} // namespace

QRectF placementFrame(const QRectF& r, const QList<PlacementScreen>& screens, std::optional<qsizetype> mainScreen)
{
    const PlacementScreen* screen = nullptr;
    for (const PlacementScreen& candidate : screens)
        if (placementContains(candidate.frame, r)) {
            screen = &candidate;
            break;
        }
    if (!screen && mainScreen && *mainScreen >= 0 && *mainScreen < screens.size())
        screen = &screens[*mainScreen];
    if (!screen)
        return QRectF(r.x(), r.y(), floatingPanelWidth, floatingPanelHeight);

    // y-up: top() is the smallest y (minY), bottom() the largest (maxY).
    const QRectF& v = screen->visibleFrame;
    const qreal minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();
    const qreal left = minX - v.left();
    const qreal right = v.right() - maxX;
    const qreal above = v.bottom() - maxY;
    const qreal below = minY - v.top();

    qreal x = right > left ? maxX : minX - floatingPanelWidth;
    qreal y = above > below ? maxY : minY - floatingPanelHeight;
    // The upper bound first; the lower bound wins when they conflict.
    x = std::max(v.left() + 50, std::min(x, v.right() - 500));
    y = std::max(v.top() + 50, std::min(y, v.bottom() - 850));
    return QRectF(x, y, floatingPanelWidth, floatingPanelHeight);
}

QRectF panelGeometry(const QRectF& target, const QList<ScreenArea>& screens, qsizetype primary)
{
    const qreal primaryBottom =
        primary >= 0 && primary < screens.size() ? screens[primary].geometry.bottom() : target.bottom();
    QList<PlacementScreen> flipped;
    for (const ScreenArea& screen : screens)
        flipped.append(
            {placementFlipped(screen.geometry, primaryBottom), placementFlipped(screen.availableGeometry, primaryBottom)});
    const std::optional<qsizetype> main = primary >= 0 && primary < screens.size() ? std::optional(primary) : std::nullopt;
    return placementFlipped(placementFrame(placementFlipped(target, primaryBottom), flipped, main), primaryBottom);
}

QRectF logicalFromDevicePixels(const QRectF& device, const QList<ScreenArea>& screens)
{
    for (const ScreenArea& screen : screens) {
        const QPointF origin = screen.geometry.topLeft();
        const QRectF deviceArea(origin, screen.geometry.size() * screen.devicePixelRatio);
        if (!deviceArea.contains(device.topLeft()))
            continue;
        const qreal ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0;
        return QRectF(origin + (device.topLeft() - origin) / ratio, device.size() / ratio);
    }
    return device;
}

QList<ScreenArea> currentScreens()
{
    QList<ScreenArea> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas.append({QRectF(screen->geometry()), QRectF(screen->availableGeometry()), screen->devicePixelRatio()});
    return areas;
}

qsizetype primaryScreenIndex()
{
    return QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen());
}

} // namespace vx::chatui
