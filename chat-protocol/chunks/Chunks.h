#pragma once

// The fixed chunk kinds of the UI message stream, each read from the whole chunk object by its
// members ("type" and unknown members are ignored). Chunks are only read.

#include "chat-protocol/message/ProviderMetadata.h"
#include "core/json/CodingErrors.h"
#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonValue.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// The record shared by the chunks that open and close a text or reasoning part: the part's id
// and the provider's metadata. Chunk is the concrete chunk, which names its "type".
template <typename Chunk>
struct StreamBoundaryChunk {
    QString id;
    std::optional<ProviderMetadata> providerMetadata;

    StreamBoundaryChunk() = default;
    StreamBoundaryChunk(QString id, std::optional<ProviderMetadata> providerMetadata)
        : id(std::move(id))
        , providerMetadata(std::move(providerMetadata))
    {
    }

    static Chunk decode(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        Chunk chunk;
        chunk.id = object.required<QString>("id");
        chunk.providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
        return chunk;
    }

    friend bool operator==(const StreamBoundaryChunk&, const StreamBoundaryChunk&) = default;
};

template <typename Chunk>
std::size_t hashValue(const StreamBoundaryChunk<Chunk>& chunk)
{
    Hasher hasher;
    hasher.combine(chunk.id);
    hasher.combine(chunk.providerMetadata);
    return hasher.finalize();
}

struct TextStartChunk : StreamBoundaryChunk<TextStartChunk> {
    static constexpr QLatin1StringView type{"text-start"};
    using StreamBoundaryChunk::StreamBoundaryChunk;
    friend bool operator==(const TextStartChunk&, const TextStartChunk&) = default;
};

// A piece of a text part's text.
struct TextDeltaChunk {
    static constexpr QLatin1StringView type{"text-delta"};
    QString delta;
    QString id;
    std::optional<ProviderMetadata> providerMetadata;

    static TextDeltaChunk decode(const json::Decoder& decoder);
    friend bool operator==(const TextDeltaChunk&, const TextDeltaChunk&) = default;
};

struct TextEndChunk : StreamBoundaryChunk<TextEndChunk> {
    static constexpr QLatin1StringView type{"text-end"};
    using StreamBoundaryChunk::StreamBoundaryChunk;
    friend bool operator==(const TextEndChunk&, const TextEndChunk&) = default;
};

struct ReasoningStartChunk : StreamBoundaryChunk<ReasoningStartChunk> {
    static constexpr QLatin1StringView type{"reasoning-start"};
    using StreamBoundaryChunk::StreamBoundaryChunk;
    friend bool operator==(const ReasoningStartChunk&, const ReasoningStartChunk&) = default;
};

// A piece of a reasoning part's text.
struct ReasoningDeltaChunk {
    static constexpr QLatin1StringView type{"reasoning-delta"};
    QString id;
    QString delta;
    std::optional<ProviderMetadata> providerMetadata;

    static ReasoningDeltaChunk decode(const json::Decoder& decoder);
    friend bool operator==(const ReasoningDeltaChunk&, const ReasoningDeltaChunk&) = default;
};

struct ReasoningEndChunk : StreamBoundaryChunk<ReasoningEndChunk> {
    static constexpr QLatin1StringView type{"reasoning-end"};
    using StreamBoundaryChunk::StreamBoundaryChunk;
    friend bool operator==(const ReasoningEndChunk&, const ReasoningEndChunk&) = default;
};

// The answer failed on the server.
struct ErrorChunk {
    static constexpr QLatin1StringView type{"error"};
    QString errorText;

    static ErrorChunk decode(const json::Decoder& decoder);
    friend bool operator==(const ErrorChunk&, const ErrorChunk&) = default;
};

// A tool call whose input could not be made.
struct ToolInputErrorChunk {
    static constexpr QLatin1StringView type{"tool-input-error"};
    QString toolCallId;
    QString toolName;
    std::optional<bool> providerExecuted;
    std::optional<ProviderMetadata> providerMetadata;
    std::optional<bool> dynamic;
    QString errorText;

    static ToolInputErrorChunk decode(const json::Decoder& decoder);
    friend bool operator==(const ToolInputErrorChunk&, const ToolInputErrorChunk&) = default;
};

// A tool call that failed.
struct ToolOutputErrorChunk {
    static constexpr QLatin1StringView type{"tool-output-error"};
    QString toolCallId;
    QString errorText;
    std::optional<bool> providerExecuted;
    std::optional<bool> dynamic;

    static ToolOutputErrorChunk decode(const json::Decoder& decoder);
    friend bool operator==(const ToolOutputErrorChunk&, const ToolOutputErrorChunk&) = default;
};

// A tool call begins; its input follows in deltas.
struct ToolInputStartChunk {
    static constexpr QLatin1StringView type{"tool-input-start"};
    QString toolCallId;
    QString toolName;
    std::optional<bool> providerExecuted;
    std::optional<bool> dynamic;

    static ToolInputStartChunk decode(const json::Decoder& decoder);
    friend bool operator==(const ToolInputStartChunk&, const ToolInputStartChunk&) = default;
};

// A piece of a tool call's input text.
struct ToolInputDeltaChunk {
    static constexpr QLatin1StringView type{"tool-input-delta"};
    QString toolCallId;
    QString inputTextDelta;

    static ToolInputDeltaChunk decode(const json::Decoder& decoder);
    friend bool operator==(const ToolInputDeltaChunk&, const ToolInputDeltaChunk&) = default;
};

// A source, given by its URL.
struct SourceURLChunk {
    static constexpr QLatin1StringView type{"source-url"};
    QString sourceId;
    QString url;
    std::optional<QString> title;
    std::optional<ProviderMetadata> providerMetadata;

    static SourceURLChunk decode(const json::Decoder& decoder);
    friend bool operator==(const SourceURLChunk&, const SourceURLChunk&) = default;
};

// A source document; the media type's key is "mediatype" in the chunk (and "mediaType" in the
// part).
struct SourceDocumentChunk {
    static constexpr QLatin1StringView type{"source-document"};
    QString sourceId;
    QString mediatype;
    QString title;
    std::optional<QString> filename;
    std::optional<ProviderMetadata> providerMetadata;

    static SourceDocumentChunk decode(const json::Decoder& decoder);
    friend bool operator==(const SourceDocumentChunk&, const SourceDocumentChunk&) = default;
};

// A file, by URL.
struct FileChunk {
    static constexpr QLatin1StringView type{"file"};
    QString url;
    QString mediatype;
    std::optional<ProviderMetadata> providerMetadata;

    static FileChunk decode(const json::Decoder& decoder);
    friend bool operator==(const FileChunk&, const FileChunk&) = default;
};

struct StartStepChunk {
    static constexpr QLatin1StringView type{"start-step"};
    static StartStepChunk decode(const json::Decoder&) { return {}; }
    friend bool operator==(const StartStepChunk&, const StartStepChunk&) = default;
};

struct FinishStepChunk {
    static constexpr QLatin1StringView type{"finish-step"};
    static FinishStepChunk decode(const json::Decoder&) { return {}; }
    friend bool operator==(const FinishStepChunk&, const FinishStepChunk&) = default;
};

// The answer begins.
struct StartChunk {
    static constexpr QLatin1StringView type{"start"};
    std::optional<QString> messageId;
    std::optional<JsonValue> messageMetadata;

    static StartChunk decode(const json::Decoder& decoder);
    friend bool operator==(const StartChunk&, const StartChunk&) = default;
};

// The answer is complete.
struct FinishChunk {
    static constexpr QLatin1StringView type{"finish"};
    std::optional<JsonValue> messageMetadata;

    static FinishChunk decode(const json::Decoder& decoder);
    friend bool operator==(const FinishChunk&, const FinishChunk&) = default;
};

// The answer was stopped.
struct AbortChunk {
    static constexpr QLatin1StringView type{"abort"};
    static AbortChunk decode(const json::Decoder&) { return {}; }
    friend bool operator==(const AbortChunk&, const AbortChunk&) = default;
};

// New metadata for the message; the member must be there and may be null.
struct MessageMetadataChunk {
    static constexpr QLatin1StringView type{"message-metadata"};
    JsonValue messageMetadata;

    static MessageMetadataChunk decode(const json::Decoder& decoder);
    friend bool operator==(const MessageMetadataChunk&, const MessageMetadataChunk&) = default;
};

std::size_t hashValue(const TextDeltaChunk& chunk);
std::size_t hashValue(const ReasoningDeltaChunk& chunk);
std::size_t hashValue(const ErrorChunk& chunk);
std::size_t hashValue(const ToolInputErrorChunk& chunk);
std::size_t hashValue(const ToolOutputErrorChunk& chunk);
std::size_t hashValue(const ToolInputStartChunk& chunk);
std::size_t hashValue(const ToolInputDeltaChunk& chunk);
std::size_t hashValue(const SourceURLChunk& chunk);
std::size_t hashValue(const SourceDocumentChunk& chunk);
std::size_t hashValue(const FileChunk& chunk);
std::size_t hashValue(const StartStepChunk& chunk);
std::size_t hashValue(const FinishStepChunk& chunk);
std::size_t hashValue(const StartChunk& chunk);
std::size_t hashValue(const FinishChunk& chunk);
std::size_t hashValue(const AbortChunk& chunk);
std::size_t hashValue(const MessageMetadataChunk& chunk);

// A chunk whose "type" names no chunk kind.
class NoMatchingChunkTypeError : public json::DecodingError {
public:
    explicit NoMatchingChunkTypeError(const QString& type);

    const QString& type() const noexcept { return type_; }

private:
    QString type_;
};

} // namespace vx
