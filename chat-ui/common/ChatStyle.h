#pragma once

// Colours the chat views share on their dark look: the primary and secondary foregrounds of
// text and symbols on the chat's cards.

#include <QColor>

namespace vx::chatui {

// White: text on cards.
QColor primaryColor(qreal opacity = 1.0);
// The dimmer foreground of labels, quotes and chevrons (white at 0.55), times `opacity`.
QColor secondaryColor(qreal opacity = 1.0);

// The chat's ease-in-out timing curve (cubic Bézier 0.42, 0, 0.58, 1) at `progress` (0 to 1).
qreal easeInOut(qreal progress);

} // namespace vx::chatui
