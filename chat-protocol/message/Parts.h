#pragma once

// The records of a message's parts, each with its JSON form: text and reasoning, tool calls,
// sources, files, step markers, application data, and what is left of a part that could not
// be read. The raw values of the enums are their JSON forms.

#include "chat-protocol/message/ChatPayload.h"
#include "chat-protocol/message/ProviderMetadata.h"
#include "chat-protocol/message/SharedText.h"
#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"
#include "core/json/ObjectWriter.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <string_view>

namespace vx {

// Who speaks in a message.
enum class ChatMessageRole { system, user, assistant };
QLatin1StringView rawValue(ChatMessageRole role) noexcept;
std::optional<ChatMessageRole> chatMessageRoleFromRawValue(QStringView raw) noexcept;

// Where a tool call stands.
enum class ToolState { inputStreaming, inputAvailable, outputAvailable, outputError };
QLatin1StringView rawValue(ToolState state) noexcept;
std::optional<ToolState> toolStateFromRawValue(QStringView raw) noexcept;

// Whether a text or reasoning part is still growing.
enum class StreamedTextState { streaming, done };
QLatin1StringView rawValue(StreamedTextState state) noexcept;
std::optional<StreamedTextState> streamedTextStateFromRawValue(QStringView raw) noexcept;

// The record shared by the text and the reasoning part: streamed text, its state and the
// provider's metadata. Part is the concrete part, which names its "type".
template <typename Part>
struct StreamedTextPart {
    using State = StreamedTextState;

    SharedText text;
    std::optional<State> state;
    std::optional<ProviderMetadata> providerMetadata;

    // A finished part without provider metadata.
    explicit StreamedTextPart(SharedText text) : text(std::move(text)), state(State::done) {}
    StreamedTextPart(SharedText text, std::optional<State> state, std::optional<ProviderMetadata> providerMetadata)
        : text(std::move(text))
        , state(state)
        , providerMetadata(std::move(providerMetadata))
    {
    }

    // Reads "text", "state" and "providerMetadata"; "type" was matched by the caller.
    static Part decode(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        auto text = object.required<QString>("text");
        auto state = object.optionalRawValue<State>("state", &streamedTextStateFromRawValue);
        auto providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
        return Part(std::move(text), state, std::move(providerMetadata));
    }

    Json encode() const
    {
        return json::ObjectWriter()
            .add("type", Part::type)
            .add("text", text)
            .addIfPresent("state", state)
            .addIfPresent("providerMetadata", providerMetadata)
            .take();
    }

    friend bool operator==(const StreamedTextPart&, const StreamedTextPart&) = default;

    friend std::size_t hashValue(const Part& part)
    {
        Hasher hasher;
        hasher.combine(std::string_view(Part::type.data(), std::size_t(Part::type.size())));
        hasher.combine(part.text);
        hasher.combine(part.state);
        hasher.combine(part.providerMetadata);
        return hasher.finalize();
    }
};

// The model's or the user's text.
struct TextPart : StreamedTextPart<TextPart> {
    static constexpr QLatin1StringView type{"text"};
    using StreamedTextPart::StreamedTextPart;
    friend bool operator==(const TextPart&, const TextPart&) = default;
};

// The model's reasoning, shown apart from its answer.
struct ReasoningPart : StreamedTextPart<ReasoningPart> {
    static constexpr QLatin1StringView type{"reasoning"};
    using StreamedTextPart::StreamedTextPart;
    friend bool operator==(const ReasoningPart&, const ReasoningPart&) = default;
};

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

    ToolPart(QString type, QString toolName, QString toolCallId, ToolState state, std::optional<bool> providerExecuted,
             std::optional<ToolInput> input, std::optional<ProviderMetadata> callProviderMetadata,
             std::optional<ToolOutput> output, std::optional<bool> preliminary, std::optional<QString> errorText)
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

    static ToolPart decode(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        auto type = object.required<QString>("type");
        auto toolName = object.required<QString>("toolName");
        auto toolCallId = object.required<QString>("toolCallId");
        auto state = object.requiredRawValue<ToolState>("state", &toolStateFromRawValue);
        auto providerExecuted = object.optional<bool>("providerExecuted");
        auto input = object.optional<ToolInput>("input");
        auto callProviderMetadata = object.optional<ProviderMetadata>("callProviderMetadata");
        auto output = object.optional<ToolOutput>("output");
        auto preliminary = object.optional<bool>("preliminary");
        auto errorText = object.optional<QString>("errorText");
        return ToolPart(std::move(type), std::move(toolName), std::move(toolCallId), state, providerExecuted,
                        std::move(input), std::move(callProviderMetadata), std::move(output), preliminary,
                        std::move(errorText));
    }

    Json encode() const
    {
        return json::ObjectWriter()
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
               && a.callProviderMetadata == b.callProviderMetadata && a.output == b.output && a.preliminary == b.preliminary
               && a.errorText == b.errorText;
    }

    friend std::size_t hashValue(const ToolPart& part)
    {
        Hasher hasher;
        hasher.combine(part.type);
        hasher.combine(part.toolName);
        hasher.combine(part.toolCallId);
        hasher.combine(part.state);
        hasher.combine(part.providerExecuted);
        hasher.combine(part.input);
        hasher.combine(part.callProviderMetadata);
        hasher.combine(part.output);
        hasher.combine(part.preliminary);
        hasher.combine(part.errorText);
        return hasher.finalize();
    }
};

// Application data carried in a message. `type` is "data-" and the data's name when read from
// JSON; nothing checks it on construction.
template <ChatPayload DataPayload>
struct DataPart {
    QString type;
    std::optional<QString> id;
    DataPayload data;

    DataPart(QString type, std::optional<QString> id, DataPayload data)
        : type(std::move(type))
        , id(std::move(id))
        , data(std::move(data))
    {
    }

    // Reads "type" as found, "id" and "data".
    static DataPart decode(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        auto type = object.required<QString>("type");
        auto id = object.optional<QString>("id");
        auto data =
            object.member("data", "a value", [](const json::Decoder& member) { return DataPayload::decode(member); });
        return DataPart(std::move(type), std::move(id), std::move(data));
    }

    Json encode() const { return json::ObjectWriter().add("type", type).addIfPresent("id", id).add("data", data).take(); }

    friend bool operator==(const DataPart& a, const DataPart& b)
    {
        return a.type == b.type && a.id == b.id && bool(a.data == b.data);
    }

    friend std::size_t hashValue(const DataPart& part)
    {
        Hasher hasher;
        hasher.combine(part.type);
        hasher.combine(part.id);
        hasher.combine(part.data);
        return hasher.finalize();
    }
};

// A source, given by its URL, that the answer refers to. The URL is kept as text.
struct SourceURLPart {
    static constexpr QLatin1StringView type{"source-url"};
    QString sourceId;
    QString url;
    std::optional<QString> title;
    std::optional<ProviderMetadata> providerMetadata;

    SourceURLPart(QString sourceId, QString url, std::optional<QString> title,
                  std::optional<ProviderMetadata> providerMetadata)
        : sourceId(std::move(sourceId))
        , url(std::move(url))
        , title(std::move(title))
        , providerMetadata(std::move(providerMetadata))
    {
    }

    static SourceURLPart decode(const json::Decoder& decoder);
    Json encode() const;
    friend bool operator==(const SourceURLPart&, const SourceURLPart&) = default;
};

// A source document that the answer refers to.
struct SourceDocumentPart {
    static constexpr QLatin1StringView type{"source-document"};
    QString sourceId;
    QString mediaType;
    QString title;
    std::optional<QString> filename;
    std::optional<ProviderMetadata> providerMetadata;

    SourceDocumentPart(QString sourceId, QString mediaType, QString title, std::optional<QString> filename,
                       std::optional<ProviderMetadata> providerMetadata)
        : sourceId(std::move(sourceId))
        , mediaType(std::move(mediaType))
        , title(std::move(title))
        , filename(std::move(filename))
        , providerMetadata(std::move(providerMetadata))
    {
    }

    static SourceDocumentPart decode(const json::Decoder& decoder);
    Json encode() const;
    friend bool operator==(const SourceDocumentPart&, const SourceDocumentPart&) = default;
};

// A file attached to a message, by URL (kept as text).
struct FilePart {
    static constexpr QLatin1StringView type{"file"};
    QString mediaType;
    std::optional<QString> filename;
    QString url;
    std::optional<ProviderMetadata> providerMetadata;

    FilePart(QString mediaType, std::optional<QString> filename, QString url,
             std::optional<ProviderMetadata> providerMetadata)
        : mediaType(std::move(mediaType))
        , filename(std::move(filename))
        , url(std::move(url))
        , providerMetadata(std::move(providerMetadata))
    {
    }

    static FilePart decode(const json::Decoder& decoder);
    Json encode() const;
    friend bool operator==(const FilePart&, const FilePart&) = default;
};

// A marker between the steps of an answer.
struct StepStartPart {
    static constexpr QLatin1StringView type{"step-start"};

    // Reads nothing: the marker has no content, and other keys are ignored.
    static StepStartPart decode(const json::Decoder&) { return {}; }
    Json encode() const;
    friend bool operator==(const StepStartPart&, const StepStartPart&) = default;
};

// What remains of a message part that could not be read: why it could not.
struct InvalidPart {
    QString decodingError;

    explicit InvalidPart(QString decodingError) : decodingError(std::move(decodingError)) {}

    static InvalidPart decode(const json::Decoder& decoder);
    Json encode() const;
    friend bool operator==(const InvalidPart&, const InvalidPart&) = default;
};

std::size_t hashValue(const SourceURLPart& part);
std::size_t hashValue(const SourceDocumentPart& part);
std::size_t hashValue(const FilePart& part);
std::size_t hashValue(const StepStartPart& part);
std::size_t hashValue(const InvalidPart& part);

} // namespace vx
