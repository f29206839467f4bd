#pragma once

#include "core/json/Json.h"

#include <QLatin1StringView>

#include <cstddef>

namespace vx {

// The end of a step of the answer.
struct FinishStepChunk {
    static constexpr QLatin1StringView type{"finish-step"};

    // Has no members to read.
    static FinishStepChunk decode(const Json&) { return {}; }

    friend bool operator==(const FinishStepChunk&, const FinishStepChunk&) = default;
};

std::size_t hashValue(const FinishStepChunk& chunk);

} // namespace vx
