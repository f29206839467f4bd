#include "chat-protocol/chunks/Chunks.h"

#include "core/json/CodingErrors.h"
#include "core/json/Hasher.h"

namespace vx {

namespace {

// Feeds every field into one hash.
template <typename... Fields>
std::size_t hashFields(const Fields&... fields)
{
    Hasher hasher;
    (hasher.combine(fields), ...);
    return hasher.finalize();
}

} // namespace

TextDeltaChunk TextDeltaChunk::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    TextDeltaChunk chunk;
    chunk.delta = object.required<QString>("delta");
    chunk.id = object.required<QString>("id");
    chunk.providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

ReasoningDeltaChunk ReasoningDeltaChunk::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    ReasoningDeltaChunk chunk;
    chunk.id = object.required<QString>("id");
    chunk.delta = object.required<QString>("delta");
    chunk.providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

ErrorChunk ErrorChunk::decode(const json::Decoder& decoder)
{
    return ErrorChunk{decoder.object().required<QString>("errorText")};
}

ToolInputErrorChunk ToolInputErrorChunk::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    ToolInputErrorChunk chunk;
    chunk.toolCallId = object.required<QString>("toolCallId");
    chunk.toolName = object.required<QString>("toolName");
    chunk.providerExecuted = object.optional<bool>("providerExecuted");
    chunk.providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
    chunk.dynamic = object.optional<bool>("dynamic");
    chunk.errorText = object.required<QString>("errorText");
    return chunk;
}

ToolOutputErrorChunk ToolOutputErrorChunk::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    ToolOutputErrorChunk chunk;
    chunk.toolCallId = object.required<QString>("toolCallId");
    chunk.errorText = object.required<QString>("errorText");
    chunk.providerExecuted = object.optional<bool>("providerExecuted");
    chunk.dynamic = object.optional<bool>("dynamic");
    return chunk;
}

ToolInputStartChunk ToolInputStartChunk::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    ToolInputStartChunk chunk;
    chunk.toolCallId = object.required<QString>("toolCallId");
    chunk.toolName = object.required<QString>("toolName");
    chunk.providerExecuted = object.optional<bool>("providerExecuted");
    chunk.dynamic = object.optional<bool>("dynamic");
    return chunk;
}

ToolInputDeltaChunk ToolInputDeltaChunk::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    ToolInputDeltaChunk chunk;
    chunk.toolCallId = object.required<QString>("toolCallId");
    chunk.inputTextDelta = object.required<QString>("inputTextDelta");
    return chunk;
}

SourceURLChunk SourceURLChunk::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    SourceURLChunk chunk;
    chunk.sourceId = object.required<QString>("sourceId");
    chunk.url = object.required<QString>("url");
    chunk.title = object.optional<QString>("title");
    chunk.providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

SourceDocumentChunk SourceDocumentChunk::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    SourceDocumentChunk chunk;
    chunk.sourceId = object.required<QString>("sourceId");
    chunk.mediatype = object.required<QString>("mediatype");
    chunk.title = object.required<QString>("title");
    chunk.filename = object.optional<QString>("filename");
    chunk.providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

FileChunk FileChunk::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    FileChunk chunk;
    chunk.url = object.required<QString>("url");
    chunk.mediatype = object.required<QString>("mediatype");
    chunk.providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

StartChunk StartChunk::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    StartChunk chunk;
    chunk.messageId = object.optional<QString>("messageId");
    chunk.messageMetadata = object.optional<JsonValue>("messageMetadata");
    return chunk;
}

FinishChunk FinishChunk::decode(const json::Decoder& decoder)
{
    return FinishChunk{decoder.object().optional<JsonValue>("messageMetadata")};
}

MessageMetadataChunk MessageMetadataChunk::decode(const json::Decoder& decoder)
{
    return MessageMetadataChunk{decoder.object().required<JsonValue>("messageMetadata")};
}

std::size_t hashValue(const TextDeltaChunk& c)
{
    return hashFields(c.delta, c.id, c.providerMetadata);
}
std::size_t hashValue(const ReasoningDeltaChunk& c)
{
    return hashFields(c.id, c.delta, c.providerMetadata);
}
std::size_t hashValue(const ErrorChunk& c)
{
    return hashFields(c.errorText);
}
std::size_t hashValue(const ToolInputErrorChunk& c)
{
    return hashFields(c.toolCallId, c.toolName, c.providerExecuted, c.providerMetadata, c.dynamic, c.errorText);
}
std::size_t hashValue(const ToolOutputErrorChunk& c)
{
    return hashFields(c.toolCallId, c.errorText, c.providerExecuted, c.dynamic);
}
std::size_t hashValue(const ToolInputStartChunk& c)
{
    return hashFields(c.toolCallId, c.toolName, c.providerExecuted, c.dynamic);
}
std::size_t hashValue(const ToolInputDeltaChunk& c)
{
    return hashFields(c.toolCallId, c.inputTextDelta);
}
std::size_t hashValue(const SourceURLChunk& c)
{
    return hashFields(c.sourceId, c.url, c.title, c.providerMetadata);
}
std::size_t hashValue(const SourceDocumentChunk& c)
{
    return hashFields(c.sourceId, c.mediatype, c.title, c.filename, c.providerMetadata);
}
std::size_t hashValue(const FileChunk& c)
{
    return hashFields(c.url, c.mediatype, c.providerMetadata);
}
std::size_t hashValue(const StartStepChunk&)
{
    return hashValue(std::string_view("start-step"));
}
std::size_t hashValue(const FinishStepChunk&)
{
    return hashValue(std::string_view("finish-step"));
}
std::size_t hashValue(const StartChunk& c)
{
    return hashFields(c.messageId, c.messageMetadata);
}
std::size_t hashValue(const FinishChunk& c)
{
    return hashFields(c.messageMetadata);
}
std::size_t hashValue(const AbortChunk&)
{
    return hashValue(std::string_view("abort"));
}
std::size_t hashValue(const MessageMetadataChunk& c)
{
    return hashFields(c.messageMetadata);
}

NoMatchingChunkTypeError::NoMatchingChunkTypeError(const QString& type)
    : DecodingError(Kind::dataCorrupted, {json::CodingKey{QStringLiteral("type"), std::nullopt}},
                    QStringLiteral("No matching type found for polymorphic type identifier \"%1\".").arg(type))
    , type_(type)
{
}

} // namespace vx
