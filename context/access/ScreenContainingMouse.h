#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

class QScreen;

namespace vx {

// The screen under the mouse pointer, or nullptr. Needs a QGuiApplication.
QScreen* screenContainingMouse();

// The index of the first rectangle that holds the point, its left and top edges included and
// its right and bottom edges not; -1 when none does.
qsizetype indexOfRectContaining(const QPoint& point, const QList<QRect>& rects);

} // namespace vx
