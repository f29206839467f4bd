#pragma once

#include "chat-protocol/StreamBoundaryChunk.h"

#include <QLatin1StringView>

namespace vx {

// The end of a text part.
struct TextEndChunk : StreamBoundaryChunk<TextEndChunk> {
    static constexpr QLatin1StringView type{"text-end"};

    using StreamBoundaryChunk::StreamBoundaryChunk;

    friend bool operator==(const TextEndChunk&, const TextEndChunk&) = default;
};

} // namespace vx
