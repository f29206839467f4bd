#pragma once

#include "chat-protocol/chunks/ChunkDecoder.h"
#include "chat-protocol/chunks/Chunks.h"
#include "chat-protocol/chunks/PayloadChunks.h"
#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"
#include "core/runtime/Log.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <exception>
#include <type_traits>
#include <variant>
#include <vector>

namespace vx {

namespace chunk_detail {
template <typename T, typename Variant>
struct IsAlternative;
template <typename T, typename... Alternatives>
struct IsAlternative<T, std::variant<Alternatives...>> : std::bool_constant<(std::is_same_v<T, Alternatives> || ...)> {
};
} // namespace chunk_detail

// The kinds of chunk, in declaration order (hashing uses the position).
enum class ChatMessageChunkKind {
    textStart,
    textDelta,
    textEnd,
    reasoningStart,
    reasoningDelta,
    reasoningEnd,
    error,
    toolInputAvailable,
    toolInputError,
    toolOutputAvailable,
    toolOutputError,
    toolInputStart,
    toolInputDelta,
    sourceURL,
    sourceDocument,
    file,
    data,
    startStep,
    finishStep,
    start,
    finish,
    abort,
    messageMetadata
};

// One chunk of the UI message stream: the data of one server-sent event of an answer. The
// application's own chunk types carry data, tool inputs and tool outputs. Chunks are only read.
template <AnyDataChunk DataChunkType, AnyToolInputAvailableChunk ToolInputAvailableChunkType,
          AnyToolOutputAvailableChunk ToolOutputAvailableChunkType>
class ChatMessageChunk {
public:
    using Kind = ChatMessageChunkKind;
    // Alternatives in declaration order: the index of each is its Kind.
    using Value = std::variant<TextStartChunk, TextDeltaChunk, TextEndChunk, ReasoningStartChunk, ReasoningDeltaChunk,
                               ReasoningEndChunk, ErrorChunk, ToolInputAvailableChunkType, ToolInputErrorChunk,
                               ToolOutputAvailableChunkType, ToolOutputErrorChunk, ToolInputStartChunk, ToolInputDeltaChunk,
                               SourceURLChunk, SourceDocumentChunk, FileChunk, DataChunkType, StartStepChunk,
                               FinishStepChunk, StartChunk, FinishChunk, AbortChunk, MessageMetadataChunk>;

    // Any chunk struct, or one of the application's three chunk types.
    template <typename T>
    requires chunk_detail::IsAlternative<std::remove_cvref_t<T>, Value>::value ChatMessageChunk(T&& chunk)
        : value_(std::forward<T>(chunk))
    {
    }

    Kind kind() const noexcept { return Kind(value_.index()); }
    const Value& value() const noexcept { return value_; }

    template <typename T>
    const T* getIf() const noexcept
    {
        return std::get_if<T>(&value_);
    }

    // Reads one chunk by its "type". Fails with a decoding error naming the member at fault,
    // with NoMatchingChunkTypeError for an unknown type, or with the error of the
    // application's chunk type, unchanged.
    static ChatMessageChunk decode(const json::Decoder& decoder)
    {
        const QString type = decoder.object().required<QString>("type");
        if (type == TextStartChunk::type)
            return TextStartChunk::decode(decoder);
        if (type == TextDeltaChunk::type)
            return TextDeltaChunk::decode(decoder);
        if (type == TextEndChunk::type)
            return TextEndChunk::decode(decoder);
        if (type == ReasoningStartChunk::type)
            return ReasoningStartChunk::decode(decoder);
        if (type == ReasoningDeltaChunk::type)
            return ReasoningDeltaChunk::decode(decoder);
        if (type == ReasoningEndChunk::type)
            return ReasoningEndChunk::decode(decoder);
        if (type == ErrorChunk::type)
            return ErrorChunk::decode(decoder);
        if (type == u"tool-input-available")
            return ToolInputAvailableChunkType::decode(decoder);
        if (type == ToolInputErrorChunk::type)
            return ToolInputErrorChunk::decode(decoder);
        if (type == u"tool-output-available")
            return ToolOutputAvailableChunkType::decode(decoder);
        if (type == ToolOutputErrorChunk::type)
            return ToolOutputErrorChunk::decode(decoder);
        if (type == ToolInputStartChunk::type)
            return ToolInputStartChunk::decode(decoder);
        if (type == ToolInputDeltaChunk::type)
            return ToolInputDeltaChunk::decode(decoder);
        if (type == SourceURLChunk::type)
            return SourceURLChunk::decode(decoder);
        if (type == SourceDocumentChunk::type)
            return SourceDocumentChunk::decode(decoder);
        if (type == FileChunk::type)
            return FileChunk::decode(decoder);
        if (type == StartStepChunk::type)
            return StartStepChunk{};
        if (type == FinishStepChunk::type)
            return FinishStepChunk{};
        if (type == StartChunk::type)
            return StartChunk::decode(decoder);
        if (type == FinishChunk::type)
            return FinishChunk::decode(decoder);
        if (type == AbortChunk::type)
            return AbortChunk{};
        if (type == MessageMetadataChunk::type)
            return MessageMetadataChunk::decode(decoder);
        if (type.startsWith(u"data-"))
            return DataChunkType::decode(decoder);
        throw NoMatchingChunkTypeError(type);
    }

    static ChatMessageChunk decode(const Json& value) { return decode(json::Decoder(value)); }

    // Reads one chunk from the UTF-8 text of one JSON value.
    static ChatMessageChunk decode(QByteArrayView utf8, const ChunkDecoder& decoder = ChunkDecoder())
    {
        return decode(decoder.parse(utf8));
    }

    // Reads one chunk per line and drops the lines that cannot be read, each reported on
    // standard output. Blank lines are skipped. Never fails.
    static std::vector<ChatMessageChunk> decodeLines(QStringView text)
    {
        std::vector<ChatMessageChunk> chunks;
        for (const QStringView line : text.split(u'\n', Qt::SkipEmptyParts)) {
            try {
                chunks.push_back(decode(QByteArrayView(line.toUtf8()), chunkDecoder()));
            } catch (const std::exception&) {
                log::trace(log::chatDiagnostics, QStringLiteral("Failed to parse chunk: \"") + line.toString() + u'"');
            }
        }
        return chunks;
    }

    friend bool operator==(const ChatMessageChunk& a, const ChatMessageChunk& b) { return a.value_ == b.value_; }

    friend std::size_t hashValue(const ChatMessageChunk& chunk)
    {
        Hasher hasher;
        hasher.combine(chunk.value_.index());
        std::visit([&](const auto& payload) { hasher.combine(payload); }, chunk.value_);
        return hasher.finalize();
    }

private:
    Value value_;
};

} // namespace vx
