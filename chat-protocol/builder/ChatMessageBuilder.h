#pragma once

#include "chat-protocol/message/ChatMessage.h"
#include "chat-protocol/chunks/ChatMessageChunk.h"

#include <QHash>
#include <QString>

#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace vx {

// Folds the chunks of one streamed answer into the assistant's message. Never fails: a chunk
// for a part that does not exist, or that is of another kind, changes nothing. A plain value
// owned by the task that reads the stream.
template <AnyDataChunk DataChunkType, AnyToolInputAvailableChunk ToolInputAvailableChunkType,
          AnyToolOutputAvailableChunk ToolOutputAvailableChunkType>
class ChatMessageBuilder {
public:
    using Chunk = ChatMessageChunk<DataChunkType, ToolInputAvailableChunkType, ToolOutputAvailableChunkType>;
    using Message = ChatMessage<typename DataChunkType::Data, typename ToolInputAvailableChunkType::Input,
                                typename ToolOutputAvailableChunkType::Output>;
    using Part = typename Message::Part;
    using PartKind = ChatMessagePartKind;
    using Tool = typename Part::Tool;

    void append(const Chunk& chunk)
    {
        std::visit([this](const auto& value) { this->apply(value); }, chunk.value());
    }

    // The message so far, once a "start" chunk gave it an identifier. Each snapshot is an
    // independent value; text grows in storage the snapshots share, so taking one after every
    // chunk costs a copy of the part list, not of the text.
    std::optional<Message> build() const
    {
        if (!id_)
            return std::nullopt;
        return Message(*id_, ChatMessageRole::assistant, metadata_, parts_);
    }

    // True once an "error", "finish" or "abort" chunk arrived.
    bool done() const noexcept { return done_; }
    // The text of the last "error" chunk.
    const std::optional<QString>& error() const noexcept { return error_; }
    bool aborted() const noexcept { return aborted_; }

private:
    void apply(const TextStartChunk& chunk)
    {
        put(chunk.id, Part::text(TextPart(SharedText(), TextPart::State::streaming, chunk.providerMetadata)));
    }
    void apply(const TextDeltaChunk& chunk)
    {
        if (auto* part = find<PartKind::text>(chunk.id)) {
            part->text.append(chunk.delta);
            part->providerMetadata = chunk.providerMetadata;
        }
    }
    void apply(const TextEndChunk& chunk)
    {
        if (auto* part = find<PartKind::text>(chunk.id)) {
            part->state = TextPart::State::done;
            part->providerMetadata = chunk.providerMetadata;
        }
    }
    void apply(const ReasoningStartChunk& chunk)
    {
        put(chunk.id, Part::reasoning(ReasoningPart(SharedText(), ReasoningPart::State::streaming, chunk.providerMetadata)));
    }
    void apply(const ReasoningDeltaChunk& chunk)
    {
        if (auto* part = find<PartKind::reasoning>(chunk.id)) {
            part->text.append(chunk.delta);
            part->providerMetadata = chunk.providerMetadata;
        }
    }
    void apply(const ReasoningEndChunk& chunk)
    {
        if (auto* part = find<PartKind::reasoning>(chunk.id)) {
            part->state = ReasoningPart::State::done;
            part->providerMetadata = chunk.providerMetadata;
        }
    }
    void apply(const ErrorChunk& chunk)
    {
        done_ = true;
        error_ = chunk.errorText;
    }
    void apply(const ToolInputAvailableChunkType& chunk)
    {
        put(chunk.toolCallId(),
            Part::tool(Tool(toolType(chunk.dynamic(), chunk.toolName()), chunk.toolName(), chunk.toolCallId(),
                            ToolState::inputAvailable, chunk.providerExecuted(), chunk.input(), chunk.providerMetadata(),
                            std::nullopt, std::nullopt, std::nullopt)));
    }
    void apply(const ToolInputErrorChunk& chunk)
    {
        if (auto* part = find<PartKind::tool>(chunk.toolCallId)) {
            part->state = ToolState::outputError;
            part->errorText = chunk.errorText;
            part->providerExecuted = chunk.providerExecuted;
            part->callProviderMetadata = chunk.providerMetadata;
        }
    }
    void apply(const ToolOutputAvailableChunkType& chunk)
    {
        if (auto* part = find<PartKind::tool>(chunk.toolCallId())) {
            part->state = ToolState::outputAvailable;
            part->output = chunk.output();
            part->providerExecuted = chunk.providerExecuted();
            part->preliminary = chunk.preliminary();
        }
    }
    void apply(const ToolOutputErrorChunk& chunk)
    {
        if (auto* part = find<PartKind::tool>(chunk.toolCallId)) {
            part->state = ToolState::outputError;
            part->errorText = chunk.errorText;
            part->providerExecuted = chunk.providerExecuted;
        }
    }
    void apply(const ToolInputStartChunk& chunk)
    {
        put(chunk.toolCallId, Part::tool(Tool(toolType(chunk.dynamic, chunk.toolName), chunk.toolName, chunk.toolCallId,
                                              ToolState::inputStreaming, chunk.providerExecuted, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt)));
    }
    // The input text is not accumulated: the whole input arrives with "tool-input-available".
    void apply(const ToolInputDeltaChunk&) {}
    void apply(const SourceURLChunk& chunk)
    {
        appendUnkeyed(Part::sourceURL(SourceURLPart(chunk.sourceId, chunk.url, chunk.title, chunk.providerMetadata)));
    }
    void apply(const SourceDocumentChunk& chunk)
    {
        appendUnkeyed(Part::sourceDocument(
            SourceDocumentPart(chunk.sourceId, chunk.mediatype, chunk.title, chunk.filename, chunk.providerMetadata)));
    }
    void apply(const FileChunk& chunk)
    {
        appendUnkeyed(Part::file(FilePart(chunk.mediatype, std::nullopt, chunk.url, chunk.providerMetadata)));
    }
    // The "transient" flag is not read, and a repeated data id adds another part.
    void apply(const DataChunkType& chunk)
    {
        appendUnkeyed(Part::data(typename Part::Data(chunk.type(), chunk.id(), chunk.data())));
    }
    void apply(const StartStepChunk&) { appendUnkeyed(Part::stepStart()); }
    // The end of a step is marked like the start of the next one.
    void apply(const FinishStepChunk&) { appendUnkeyed(Part::stepStart()); }
    void apply(const StartChunk& chunk)
    {
        id_ = chunk.messageId;
        metadata_ = chunk.messageMetadata;
    }
    void apply(const FinishChunk& chunk)
    {
        metadata_ = chunk.messageMetadata;
        done_ = true;
    }
    void apply(const AbortChunk&)
    {
        done_ = true;
        aborted_ = true;
    }
    void apply(const MessageMetadataChunk& chunk) { metadata_ = chunk.messageMetadata; }

    static QString toolType(std::optional<bool> dynamic, const QString& toolName)
    {
        return dynamic.value_or(false) ? QStringLiteral("dynamic-tool") : QStringLiteral("tool-") + toolName;
    }

    // The record under `key` when that part is of case K.
    template <PartKind K>
    auto* find(const QString& key)
    {
        const auto it = keys_.constFind(key);
        return it == keys_.cend() ? nullptr : parts_[std::size_t(*it)].template getIf<K>();
    }

    // Replaces the part under `key` where it stands, or appends it.
    void put(const QString& key, Part part)
    {
        const auto it = keys_.constFind(key);
        if (it != keys_.cend()) {
            parts_[std::size_t(*it)] = std::move(part);
            return;
        }
        keys_.insert(key, qsizetype(parts_.size()));
        parts_.push_back(std::move(part));
    }

    // Sources, files, data and step markers are always new parts; no chunk ever refers to
    // them again, so they take no key and can never collide with a chunk's id.
    void appendUnkeyed(Part part) { parts_.push_back(std::move(part)); }

    std::optional<QString> id_;
    std::optional<JsonValue> metadata_;
    std::vector<Part> parts_;        // in order of first insertion
    QHash<QString, qsizetype> keys_; // chunk id or tool call id to position in parts_
    bool done_ = false;
    std::optional<QString> error_;
    bool aborted_ = false;
};

} // namespace vx
