#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace vx {

// Where a window's frame of `frame` size goes on a screen whose free area (without panels) is
// `available`: at `remembered`, its last place, when that frame still overlaps the area, moved
// in no further than needed to lie wholly on it; otherwise centred. A frame larger than the
// area is shrunk to it.
QRect placedWindowFrame(const QRect& available, const QSize& frame, const std::optional<QRect>& remembered);

// Keeps a top-level window wholly on the screen under the pointer: each time the program shows
// it (not when the desktop restores it), it is placed by `placedWindowFrame` in that screen's
// free area, centred the first time and at its last place after. Calling it again does nothing.
void placeOnScreenUnderPointer(QWidget* window);

} // namespace vx
