#pragma once

#include "chat-protocol/AbortChunk.h"
#include "chat-protocol/AnyDataChunk.h"
#include "chat-protocol/AnyToolInputAvailableChunk.h"
#include "chat-protocol/AnyToolOutputAvailableChunk.h"
#include "chat-protocol/ErrorChunk.h"
#include "chat-protocol/FileChunk.h"
#include "chat-protocol/FinishChunk.h"
#include "chat-protocol/FinishStepChunk.h"
#include "chat-protocol/Hasher.h"
#include "chat-protocol/JSONDecoder.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/MessageMetadataChunk.h"
#include "chat-protocol/NoMatchingChunkTypeError.h"
#include "chat-protocol/ReasoningDeltaChunk.h"
#include "chat-protocol/ReasoningEndChunk.h"
#include "chat-protocol/ReasoningStartChunk.h"
#include "chat-protocol/SourceDocumentChunk.h"
#include "chat-protocol/SourceURLChunk.h"
#include "chat-protocol/StartChunk.h"
#include "chat-protocol/StartStepChunk.h"
#include "chat-protocol/TextDeltaChunk.h"
#include "chat-protocol/TextEndChunk.h"
#include "chat-protocol/TextStartChunk.h"
#include "chat-protocol/ToolInputDeltaChunk.h"
#include "chat-protocol/ToolInputErrorChunk.h"
#include "chat-protocol/ToolInputStartChunk.h"
#include "chat-protocol/ToolOutputErrorChunk.h"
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
struct IsAlternative<T, std::variant<Alternatives...>> : std::bool_constant<(std::is_same_v<T, Alternatives> || ...)> {};
} // namespace chunk_detail

// The kinds of chunk, in declaration order (hashing uses the position).
enum class ChatMessageChunkKind {
    textStart, textDelta, textEnd, reasoningStart, reasoningDelta, reasoningEnd, error,
    toolInputAvailable, toolInputError, toolOutputAvailable, toolOutputError, toolInputStart, toolInputDelta,
    sourceURL, sourceDocument, file, data, startStep, finishStep, start, finish, abort, messageMetadata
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
                               ToolOutputAvailableChunkType, ToolOutputErrorChunk, ToolInputStartChunk,
                               ToolInputDeltaChunk, SourceURLChunk, SourceDocumentChunk, FileChunk, DataChunkType,
                               StartStepChunk, FinishStepChunk, StartChunk, FinishChunk, AbortChunk,
                               MessageMetadataChunk>;

    // Any chunk struct, or one of the application's three chunk types.
    template <typename T>
        requires chunk_detail::IsAlternative<std::remove_cvref_t<T>, Value>::value
    ChatMessageChunk(T&& chunk)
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

    // Reads one chunk by its "type". Fails with a DecodingError naming the member at fault,
    // with NoMatchingChunkTypeError for an unknown type, or with the error of the
    // application's chunk type, unchanged.
    static ChatMessageChunk decode(const Json& value)
    {
        const JsonReader reader(value);
        const QString type = reader.requiredString("type");
        if (type == TextStartChunk::type)
            return TextStartChunk::decode(value);
        if (type == TextDeltaChunk::type)
            return TextDeltaChunk::decode(value);
        if (type == TextEndChunk::type)
            return TextEndChunk::decode(value);
        if (type == ReasoningStartChunk::type)
            return ReasoningStartChunk::decode(value);
        if (type == ReasoningDeltaChunk::type)
            return ReasoningDeltaChunk::decode(value);
        if (type == ReasoningEndChunk::type)
            return ReasoningEndChunk::decode(value);
        if (type == ErrorChunk::type)
            return ErrorChunk::decode(value);
        if (type == u"tool-input-available")
            return ToolInputAvailableChunkType::fromJson(value);
        if (type == ToolInputErrorChunk::type)
            return ToolInputErrorChunk::decode(value);
        if (type == u"tool-output-available")
            return ToolOutputAvailableChunkType::fromJson(value);
        if (type == ToolOutputErrorChunk::type)
            return ToolOutputErrorChunk::decode(value);
        if (type == ToolInputStartChunk::type)
            return ToolInputStartChunk::decode(value);
        if (type == ToolInputDeltaChunk::type)
            return ToolInputDeltaChunk::decode(value);
        if (type == SourceURLChunk::type)
            return SourceURLChunk::decode(value);
        if (type == SourceDocumentChunk::type)
            return SourceDocumentChunk::decode(value);
        if (type == FileChunk::type)
            return FileChunk::decode(value);
        if (type == StartStepChunk::type)
            return StartStepChunk{};
        if (type == FinishStepChunk::type)
            return FinishStepChunk{};
        if (type == StartChunk::type)
            return StartChunk::decode(value);
        if (type == FinishChunk::type)
            return FinishChunk::decode(value);
        if (type == AbortChunk::type)
            return AbortChunk{};
        if (type == MessageMetadataChunk::type)
            return MessageMetadataChunk::decode(value);
        if (type.startsWith(u"data-"))
            return DataChunkType::fromJson(value);
        throw NoMatchingChunkTypeError(type);
    }

    // Reads one chunk from the UTF-8 text of one JSON value.
    static ChatMessageChunk decode(QByteArrayView utf8, const JSONDecoder& decoder = JSONDecoder())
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
                log::plain(QStringLiteral("Failed to parse chunk: \"") + line.toString() + u'"');
            }
        }
        return chunks;
    }

    friend bool operator==(const ChatMessageChunk& a, const ChatMessageChunk& b) { return a.value_ == b.value_; }

    friend std::size_t hashValue(const ChatMessageChunk& chunk)
    {
        Hasher hasher;
        hasher.add(chunk.value_.index());
        std::visit([&](const auto& payload) { hasher.add(payload); }, chunk.value_);
        return hasher.result();
    }

private:
    Value value_;
};

} // namespace vx
