#pragma once

#include "chat-protocol/StreamBoundaryChunk.h"

#include <QLatin1StringView>

namespace vx {

// The start of a reasoning part.
struct ReasoningStartChunk : StreamBoundaryChunk<ReasoningStartChunk> {
    static constexpr QLatin1StringView type{"reasoning-start"};

    using StreamBoundaryChunk::StreamBoundaryChunk;

    friend bool operator==(const ReasoningStartChunk&, const ReasoningStartChunk&) = default;
};

} // namespace vx
