#pragma once

// The chat views' timing curve. Their colours are the named colours of ui/style.

#include <QtGlobal>

namespace vx::chatui {

// The chat's ease-in-out timing curve (cubic Bézier 0.42, 0, 0.58, 1) at `progress` (0 to 1).
qreal easeInOut(qreal progress);

} // namespace vx::chatui
