#pragma once

#include "chat-protocol/StreamedTextPart.h"

#include <QLatin1StringView>

namespace vx {

// The model's or the user's text.
struct TextPart : StreamedTextPart<TextPart> {
    static constexpr QLatin1StringView type{"text"};

    using StreamedTextPart::StreamedTextPart;

    friend bool operator==(const TextPart&, const TextPart&) = default;
};

} // namespace vx
