#pragma once

#include "chat-protocol/StreamBoundaryChunk.h"

#include <QLatin1StringView>

namespace vx {

// The start of a text part.
struct TextStartChunk : StreamBoundaryChunk<TextStartChunk> {
    static constexpr QLatin1StringView type{"text-start"};

    using StreamBoundaryChunk::StreamBoundaryChunk;

    friend bool operator==(const TextStartChunk&, const TextStartChunk&) = default;
};

} // namespace vx
