#include "chat-protocol/ToolState.h"

#include "chat-protocol/Hasher.h"

namespace vx {

QLatin1StringView rawValue(ToolState state) noexcept
{
    switch (state) {
    case ToolState::inputStreaming: return QLatin1StringView("input-streaming");
    case ToolState::inputAvailable: return QLatin1StringView("input-available");
    case ToolState::outputAvailable: return QLatin1StringView("output-available");
    case ToolState::outputError: return QLatin1StringView("output-error");
    }
    return {};
}

std::optional<ToolState> toolStateFromRawValue(QStringView raw) noexcept
{
    for (auto state : {ToolState::inputStreaming, ToolState::inputAvailable, ToolState::outputAvailable,
                       ToolState::outputError}) {
        if (raw == rawValue(state))
            return state;
    }
    return std::nullopt;
}

std::size_t hashValue(ToolState state) noexcept
{
    const auto raw = rawValue(state);
    return hashValue(std::string_view(raw.data(), std::size_t(raw.size())));
}

} // namespace vx
