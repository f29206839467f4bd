#pragma once

// Messages and parts for the tests of the message views and lists.

#include "api/schemas/ChatMessageTypes.h"
#include "chat-ui/message/PartView.h"

#include <QString>

#include <optional>
#include <vector>

namespace vx::chatui::fixtures {

using Message = API::ChatMessage;
using Part = MessagePart;

inline Part textPart(const QString& text, std::optional<StreamedTextState> state = StreamedTextState::done)
{
    return Part::text(TextPart(SharedText(text), state, std::nullopt));
}

inline Part reasoningPart(const QString& text, std::optional<StreamedTextState> state = StreamedTextState::done)
{
    return Part::reasoning(ReasoningPart(SharedText(text), state, std::nullopt));
}

inline Part sourceUrlPart(const QString& url)
{
    return Part::sourceURL(SourceURLPart(QStringLiteral("s1"), url, std::nullopt, std::nullopt));
}

inline Part toolPart(bool dynamic)
{
    Part::Tool tool(dynamic ? QStringLiteral("dynamic-tool") : QStringLiteral("tool-readFile"), QStringLiteral("readFile"),
                    QStringLiteral("call_1"), ToolState::inputStreaming, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt);
    return dynamic ? Part::dynamicTool(std::move(tool)) : Part::tool(std::move(tool));
}

inline Message message(const QString& id, ChatMessageRole role, std::vector<Part> parts)
{
    return Message(id, role, std::nullopt, std::move(parts));
}

inline Message userText(const QString& id, const QString& text)
{
    return message(id, ChatMessageRole::user, {textPart(text)});
}

inline Message assistantText(const QString& id, const QString& text,
                             std::optional<StreamedTextState> state = StreamedTextState::done)
{
    return message(id, ChatMessageRole::assistant, {textPart(text, state)});
}

} // namespace vx::chatui::fixtures
