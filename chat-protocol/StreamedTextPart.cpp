#include "chat-protocol/StreamedTextPart.h"

namespace vx {

std::optional<StreamedTextState> streamedTextStateFromRawValue(QStringView raw) noexcept
{
    if (raw == u"streaming")
        return StreamedTextState::streaming;
    if (raw == u"done")
        return StreamedTextState::done;
    return std::nullopt;
}

QLatin1StringView rawValue(StreamedTextState state) noexcept
{
    return state == StreamedTextState::streaming ? QLatin1StringView("streaming") : QLatin1StringView("done");
}

} // namespace vx
