#pragma once

#include "chat-protocol/message/ChatPayload.h"
#include "chat-protocol/message/Parts.h"
#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"
#include "core/runtime/Error.h"
#include "core/runtime/Log.h"

#include <QString>

#include <cstddef>
#include <exception>
#include <utility>
#include <variant>

namespace vx {

// The cases of a message part, in their fixed order (hashing uses the position).
enum class ChatMessagePartKind {
    text,
    reasoning,
    dynamicTool,
    sourceURL,
    sourceDocument,
    file,
    stepStart,
    tool,
    data,
    invalid
};

// One part of a chat message. The tool and dynamic-tool cases hold the same record and are
// still different parts.
template <ChatPayload DataPayload, ChatPayload ToolInput, ChatPayload ToolOutput>
class ChatMessagePart {
public:
    using Kind = ChatMessagePartKind;
    using Tool = ToolPart<ToolInput, ToolOutput>;
    using Data = DataPart<DataPayload>;
    // Alternatives in case order: the index of each is its Kind.
    using Value = std::variant<TextPart, ReasoningPart, Tool, SourceURLPart, SourceDocumentPart, FilePart, StepStartPart,
                               Tool, Data, InvalidPart>;

    static ChatMessagePart text(TextPart part) { return ChatMessagePart(std::in_place_index<0>, std::move(part)); }
    static ChatMessagePart reasoning(ReasoningPart part) { return ChatMessagePart(std::in_place_index<1>, std::move(part)); }
    static ChatMessagePart dynamicTool(Tool part) { return ChatMessagePart(std::in_place_index<2>, std::move(part)); }
    static ChatMessagePart sourceURL(SourceURLPart part) { return ChatMessagePart(std::in_place_index<3>, std::move(part)); }
    static ChatMessagePart sourceDocument(SourceDocumentPart part)
    {
        return ChatMessagePart(std::in_place_index<4>, std::move(part));
    }
    static ChatMessagePart file(FilePart part) { return ChatMessagePart(std::in_place_index<5>, std::move(part)); }
    static ChatMessagePart stepStart(StepStartPart part = {}) { return ChatMessagePart(std::in_place_index<6>, part); }
    static ChatMessagePart tool(Tool part) { return ChatMessagePart(std::in_place_index<7>, std::move(part)); }
    static ChatMessagePart data(Data part) { return ChatMessagePart(std::in_place_index<8>, std::move(part)); }
    static ChatMessagePart invalid(InvalidPart part) { return ChatMessagePart(std::in_place_index<9>, std::move(part)); }

    Kind kind() const noexcept { return Kind(value_.index()); }
    const Value& value() const noexcept { return value_; }

    // The record of case K, or nullptr when the part is of another case.
    template <Kind K>
    const auto* getIf() const noexcept
    {
        return std::get_if<std::size_t(K)>(&value_);
    }
    template <Kind K>
    auto* getIf() noexcept
    {
        return std::get_if<std::size_t(K)>(&value_);
    }

    // The record of either tool case.
    const Tool* toolPart() const noexcept
    {
        if (const auto* part = getIf<Kind::tool>())
            return part;
        return getIf<Kind::dynamicTool>();
    }

    // Reads one part and never fails: a value that cannot be read becomes an invalid part
    // recording why, and the reason is written to standard output.
    static ChatMessagePart decode(const json::Decoder& decoder)
    {
        try {
            return decodeStrictly(decoder);
        } catch (const std::exception& error) {
            const QString description = describe(error);
            log::trace(log::chatDiagnostics, QStringLiteral("Invalid message part: ") + description);
            return invalid(InvalidPart(description));
        }
    }

    // Writes the record of the case; an invalid part writes only "decodingError". Fails only
    // when a payload's writer does.
    Json encode() const
    {
        return std::visit([](const auto& part) { return part.encode(); }, value_);
    }

    friend bool operator==(const ChatMessagePart& a, const ChatMessagePart& b) { return a.value_ == b.value_; }

    friend std::size_t hashValue(const ChatMessagePart& part)
    {
        Hasher hasher;
        hasher.combine(part.value_.index());
        std::visit([&](const auto& record) { hasher.combine(record); }, part.value_);
        return hasher.finalize();
    }

private:
    template <std::size_t I, typename Record>
    ChatMessagePart(std::in_place_index_t<I> index, Record&& record) : value_(index, std::forward<Record>(record))
    {
    }

    static ChatMessagePart decodeStrictly(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        const QString type = object.required<QString>("type");
        if (type == TextPart::type)
            return text(TextPart::decode(decoder));
        if (type == ReasoningPart::type)
            return reasoning(ReasoningPart::decode(decoder));
        if (type == u"dynamic-tool")
            return dynamicTool(Tool::decode(decoder));
        if (type == SourceURLPart::type)
            return sourceURL(SourceURLPart::decode(decoder));
        if (type == SourceDocumentPart::type)
            return sourceDocument(SourceDocumentPart::decode(decoder));
        if (type == FilePart::type)
            return file(FilePart::decode(decoder));
        if (type == StepStartPart::type)
            return stepStart();
        if (type.startsWith(u"tool-"))
            return tool(Tool::decode(decoder));
        if (type.startsWith(u"data-"))
            return data(Data::decode(decoder));
        object.invalidValue("type", QStringLiteral("no message part has the type \"%1\".").arg(type));
    }

    Value value_;
};

} // namespace vx
