#pragma once

#include "chat-protocol/StreamedTextPart.h"

#include <QLatin1StringView>

namespace vx {

// The model's reasoning, shown apart from its answer.
struct ReasoningPart : StreamedTextPart<ReasoningPart> {
    static constexpr QLatin1StringView type{"reasoning"};

    using StreamedTextPart::StreamedTextPart;

    friend bool operator==(const ReasoningPart&, const ReasoningPart&) = default;
};

} // namespace vx
