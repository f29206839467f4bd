#pragma once

#include "core/json/Json.h"

#include <QLatin1StringView>

#include <cstddef>

namespace vx {

// A marker between the steps of an answer.
struct StepStartPart {
    static constexpr QLatin1StringView type{"step-start"};

    // Reads nothing: the marker has no content, and other keys are ignored.
    static StepStartPart decode(const Json&) { return {}; }
    Json encode() const;

    friend bool operator==(const StepStartPart&, const StepStartPart&) = default;
};

std::size_t hashValue(const StepStartPart& part);

} // namespace vx
