#pragma once

#include "chat-protocol/ChatPayload.h"
#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/JsonWriter.h"
#include "chat-protocol/ProviderMetadata.h"
#include "chat-protocol/ToolState.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// One tool call and what is known of it. Serves both the tool and the dynamic-tool part.
// `type` is "tool-" and a name, or "dynamic-tool"; `toolName` is a field of its own and is
// never derived from `type` nor checked against it. No field is tied to a state.
template <ChatPayload ToolInput, ChatPayload ToolOutput>
struct ToolPart {
    QString type;
    QString toolName;
    QString toolCallId;
    ToolState state;
    std::optional<bool> providerExecuted;
    std::optional<ToolInput> input;
    std::optional<ProviderMetadata> callProviderMetadata;
    std::optional<ToolOutput> output;
    std::optional<bool> preliminary;
    std::optional<QString> errorText;

    ToolPart(QString type, QString toolName, QString toolCallId, ToolState state,
             std::optional<bool> providerExecuted, std::optional<ToolInput> input,
             std::optional<ProviderMetadata> callProviderMetadata, std::optional<ToolOutput> output,
             std::optional<bool> preliminary, std::optional<QString> errorText)
        : type(std::move(type))
        , toolName(std::move(toolName))
        , toolCallId(std::move(toolCallId))
        , state(state)
        , providerExecuted(providerExecuted)
        , input(std::move(input))
        , callProviderMetadata(std::move(callProviderMetadata))
        , output(std::move(output))
        , preliminary(preliminary)
        , errorText(std::move(errorText))
    {
    }

    static ToolPart decode(const Json& value)
    {
        const JsonReader reader(value);
        auto type = reader.requiredString("type");
        auto toolName = reader.requiredString("toolName");
        auto toolCallId = reader.requiredString("toolCallId");
        auto state = reader.requiredRawValue("state", &toolStateFromRawValue);
        auto providerExecuted = reader.optionalBool("providerExecuted");
        auto input = reader.optional<ToolInput>("input");
        auto callProviderMetadata = reader.optional<ProviderMetadata>("callProviderMetadata");
        auto output = reader.optional<ToolOutput>("output");
        auto preliminary = reader.optionalBool("preliminary");
        auto errorText = reader.optionalString("errorText");
        return ToolPart(std::move(type), std::move(toolName), std::move(toolCallId), state, providerExecuted,
                        std::move(input), std::move(callProviderMetadata), std::move(output), preliminary,
                        std::move(errorText));
    }

    Json encode() const
    {
        return JsonWriter()
            .add("type", type)
            .add("toolName", toolName)
            .add("toolCallId", toolCallId)
            .add("state", state)
            .addIfPresent("providerExecuted", providerExecuted)
            .addIfPresent("input", input)
            .addIfPresent("callProviderMetadata", callProviderMetadata)
            .addIfPresent("output", output)
            .addIfPresent("preliminary", preliminary)
            .addIfPresent("errorText", errorText)
            .take();
    }

    friend bool operator==(const ToolPart& a, const ToolPart& b)
    {
        return a.type == b.type && a.toolName == b.toolName && a.toolCallId == b.toolCallId && a.state == b.state
            && a.providerExecuted == b.providerExecuted && a.input == b.input
            && a.callProviderMetadata == b.callProviderMetadata && a.output == b.output
            && a.preliminary == b.preliminary && a.errorText == b.errorText;
    }
};

template <ChatPayload ToolInput, ChatPayload ToolOutput>
std::size_t hashValue(const ToolPart<ToolInput, ToolOutput>& part)
{
    Hasher hasher;
    hasher.add(part.type);
    hasher.add(part.toolName);
    hasher.add(part.toolCallId);
    hasher.add(part.state);
    hasher.add(part.providerExecuted);
    hasher.add(part.input);
    hasher.add(part.callProviderMetadata);
    hasher.add(part.output);
    hasher.add(part.preliminary);
    hasher.add(part.errorText);
    return hasher.result();
}

} // namespace vx
