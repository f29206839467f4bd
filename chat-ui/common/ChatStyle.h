#pragma once

// Colours the chat views share on their dark look: the primary and secondary foregrounds of
// text and symbols on the chat's cards, and the red and green of failures and edits.

#include <QColor>

namespace vx::chatui {

// White: text on cards.
QColor primaryColor(qreal opacity = 1.0);
// The dimmer foreground of labels, quotes and chevrons (white at 0.55), times `opacity`.
QColor secondaryColor(qreal opacity = 1.0);

// The red of failures and removed text (255, 69, 58).
QColor redColor();
// The green of success and inserted text (48, 209, 88).
QColor greenColor();

// The chat's ease-in-out timing curve (cubic Bézier 0.42, 0, 0.58, 1) at `progress` (0 to 1).
qreal easeInOut(qreal progress);

} // namespace vx::chatui
