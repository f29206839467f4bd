#pragma once

#include <QtGlobal>

namespace vx {

// The geometric values an attribute can hold: screen points (y downwards), sizes,
// rectangles, and text ranges counted in UTF-16 code units.
struct AXPoint {
    double x = 0;
    double y = 0;
    bool operator==(const AXPoint&) const = default;
};

struct AXSize {
    double width = 0;
    double height = 0;
    bool operator==(const AXSize&) const = default;
};

struct AXRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const AXRect&) const = default;
};

struct AXRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const AXRange&) const = default;
};

} // namespace vx
