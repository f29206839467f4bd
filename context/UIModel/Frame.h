#pragma once

#include "core/json/Json.h"

#include <cstddef>

namespace vx::UIModel {

// A rectangle in points, y growing downwards from the top-left corner of the main display.
struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Json toJSON() const;
    static Frame fromJSON(const Json& value);

    // Compared as floating-point numbers: 0 equals -0, a NaN equals nothing.
    bool operator==(const Frame&) const = default;
};

std::size_t hashValue(const Frame& frame);
inline std::size_t qHash(const Frame& frame, std::size_t seed = 0) { return hashValue(frame) ^ seed; }

} // namespace vx::UIModel
