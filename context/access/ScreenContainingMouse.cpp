#include "context/access/ScreenContainingMouse.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace vx {

qsizetype indexOfRectContaining(const QPoint& point, const QList<QRect>& rects)
{
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRect& rect = rects[i];
        if (point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y()
            && point.y() < rect.y() + rect.height())
            return i;
    }
    return -1;
}

QScreen* screenContainingMouse()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> frames;
    for (QScreen* screen : screens)
        frames.push_back(screen->geometry());
    const qsizetype index = indexOfRectContaining(QCursor::pos(), frames);
    return index < 0 ? nullptr : screens[index];
}

} // namespace vx
