#pragma once

#include "chat-protocol/StreamBoundaryChunk.h"

#include <QLatin1StringView>

namespace vx {

// The end of a reasoning part.
struct ReasoningEndChunk : StreamBoundaryChunk<ReasoningEndChunk> {
    static constexpr QLatin1StringView type{"reasoning-end"};

    using StreamBoundaryChunk::StreamBoundaryChunk;

    friend bool operator==(const ReasoningEndChunk&, const ReasoningEndChunk&) = default;
};

} // namespace vx
