#pragma once

#include "core/json/Json.h"

#include <QLatin1StringView>

#include <cstddef>

namespace vx {

// The answer was stopped.
struct AbortChunk {
    static constexpr QLatin1StringView type{"abort"};

    // Has no members to read.
    static AbortChunk decode(const Json&) { return {}; }

    friend bool operator==(const AbortChunk&, const AbortChunk&) = default;
};

std::size_t hashValue(const AbortChunk& chunk);

} // namespace vx
