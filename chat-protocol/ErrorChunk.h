#pragma once

#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>

namespace vx {

// The stream failed; the text says why.
struct ErrorChunk {
    static constexpr QLatin1StringView type{"error"};
    QString errorText;

    // Reads its members in field order from an object; "type" and unknown members are ignored.
    static ErrorChunk decode(const Json& value);

    friend bool operator==(const ErrorChunk&, const ErrorChunk&) = default;
};

std::size_t hashValue(const ErrorChunk& chunk);

} // namespace vx
