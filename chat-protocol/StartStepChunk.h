#pragma once

#include "core/json/Json.h"

#include <QLatin1StringView>

#include <cstddef>

namespace vx {

// The start of a step of the answer.
struct StartStepChunk {
    static constexpr QLatin1StringView type{"start-step"};

    // Has no members to read.
    static StartStepChunk decode(const Json&) { return {}; }

    friend bool operator==(const StartStepChunk&, const StartStepChunk&) = default;
};

std::size_t hashValue(const StartStepChunk& chunk);

} // namespace vx
