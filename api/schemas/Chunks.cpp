#include "api/schemas/Chunks.h"

#include "platform/http/Composite.h"
#include "platform/http/Hasher.h"

namespace vx::Components::Schemas {
namespace {

using http::encodeMember;

template <typename... Members>
std::size_t hashMembers(const Members&... members)
{
    http::Hasher hasher;
    (hasher.combine(members), ...);
    return hasher.finalize();
}

template <typename Chunk>
Chunk decodeAllOf(const http::Decoder& decoder)
{
    // Both members read the same object; the first failure ends decoding.
    auto value1 = Chunk::Value1Payload::decode(decoder);
    auto value2 = Chunk::Value2Payload::decode(decoder);
    return Chunk{std::move(value1), std::move(value2)};
}

template <typename Chunk>
Json encodeAllOf(const Chunk& chunk)
{
    Json json = chunk.value1.toJSON();
    http::mergeObject(json, chunk.value2.toJSON());
    return json;
}

} // namespace

// Data chunk

DataChunk::Value1Payload DataChunk::Value1Payload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    return Value1Payload{object.required<QString>(CodingKeys::type), object.optional<QString>(CodingKeys::id),
                         object.optional<bool>(CodingKeys::transient)};
}
Json DataChunk::Value1Payload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::type, type);
    encodeMember(json, CodingKeys::id, id);
    encodeMember(json, CodingKeys::transient, transient);
    return json;
}
std::size_t hashValue(const DataChunk::Value1Payload& value) { return hashMembers(value.type, value.id, value.transient); }

DataChunk::Value2Payload DataChunk::Value2Payload::decode(const http::Decoder& decoder)
{
    return Value2Payload(http::decodeOneOf<Value>(decoder, discriminator, mapping));
}
Json DataChunk::Value2Payload::toJSON() const { return http::encodeOneOf(value_); }
std::size_t hashValue(const DataChunk::Value2Payload& value)
{
    http::Hasher hasher;
    http::combineOneOf(hasher, value.value_);
    return hasher.finalize();
}

DataChunk DataChunk::decode(const http::Decoder& decoder) { return decodeAllOf<DataChunk>(decoder); }
Json DataChunk::toJSON() const { return encodeAllOf(*this); }
std::size_t hashValue(const DataChunk& value) { return hashMembers(value.value1, value.value2); }

// Tool-input-available chunk

using ProviderMetadataPayload = ToolInputAvailableChunk::Value1Payload::ProviderMetadataPayload;

ProviderMetadataPayload::AdditionalPropertiesPayload
ProviderMetadataPayload::AdditionalPropertiesPayload::decode(const http::Decoder& decoder)
{
    return AdditionalPropertiesPayload{decoder.decode<std::map<QString, http::ValueContainer>>()};
}
Json ProviderMetadataPayload::AdditionalPropertiesPayload::toJSON() const
{
    return http::encodeJSON(additionalProperties);
}
std::size_t hashValue(const ProviderMetadataPayload::AdditionalPropertiesPayload& value)
{
    return hashMembers(value.additionalProperties);
}

ProviderMetadataPayload ProviderMetadataPayload::decode(const http::Decoder& decoder)
{
    return ProviderMetadataPayload{decoder.decode<std::map<QString, AdditionalPropertiesPayload>>()};
}
Json ProviderMetadataPayload::toJSON() const { return http::encodeJSON(additionalProperties); }
std::size_t hashValue(const ProviderMetadataPayload& value) { return hashMembers(value.additionalProperties); }

ToolInputAvailableChunk::Value1Payload ToolInputAvailableChunk::Value1Payload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    Value1Payload value;
    value.toolCallId = object.required<QString>(CodingKeys::toolCallId);
    value.toolName = object.required<QString>(CodingKeys::toolName);
    value.providerExecuted = object.optional<bool>(CodingKeys::providerExecuted);
    value.providerMetadata = object.optional<ProviderMetadataPayload>(CodingKeys::providerMetadata);
    value.dynamic = object.optional<bool>(CodingKeys::dynamic);
    return value;
}
Json ToolInputAvailableChunk::Value1Payload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::toolCallId, toolCallId);
    encodeMember(json, CodingKeys::toolName, toolName);
    encodeMember(json, CodingKeys::providerExecuted, providerExecuted);
    encodeMember(json, CodingKeys::providerMetadata, providerMetadata);
    encodeMember(json, CodingKeys::dynamic, dynamic);
    return json;
}
std::size_t hashValue(const ToolInputAvailableChunk::Value1Payload& value)
{
    return hashMembers(value.toolCallId, value.toolName, value.providerExecuted, value.providerMetadata, value.dynamic);
}

ToolInputAvailableChunk::Value2Payload ToolInputAvailableChunk::Value2Payload::decode(const http::Decoder& decoder)
{
    return Value2Payload(http::decodeOneOf<Value>(decoder, discriminator, mapping));
}
Json ToolInputAvailableChunk::Value2Payload::toJSON() const { return http::encodeOneOf(value_); }
std::size_t hashValue(const ToolInputAvailableChunk::Value2Payload& value)
{
    http::Hasher hasher;
    http::combineOneOf(hasher, value.value_);
    return hasher.finalize();
}

ToolInputAvailableChunk ToolInputAvailableChunk::decode(const http::Decoder& decoder)
{
    return decodeAllOf<ToolInputAvailableChunk>(decoder);
}
Json ToolInputAvailableChunk::toJSON() const { return encodeAllOf(*this); }
std::size_t hashValue(const ToolInputAvailableChunk& value) { return hashMembers(value.value1, value.value2); }

// Tool-output-available chunk

ToolOutputAvailableChunk::Value1Payload ToolOutputAvailableChunk::Value1Payload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    Value1Payload value;
    value.toolCallId = object.required<QString>(CodingKeys::toolCallId);
    value.providerExecuted = object.optional<bool>(CodingKeys::providerExecuted);
    value.dynamic = object.optional<bool>(CodingKeys::dynamic);
    value.preliminary = object.optional<bool>(CodingKeys::preliminary);
    return value;
}
Json ToolOutputAvailableChunk::Value1Payload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::toolCallId, toolCallId);
    encodeMember(json, CodingKeys::providerExecuted, providerExecuted);
    encodeMember(json, CodingKeys::dynamic, dynamic);
    encodeMember(json, CodingKeys::preliminary, preliminary);
    return json;
}
std::size_t hashValue(const ToolOutputAvailableChunk::Value1Payload& value)
{
    return hashMembers(value.toolCallId, value.providerExecuted, value.dynamic, value.preliminary);
}

ToolOutputAvailableChunk ToolOutputAvailableChunk::decode(const http::Decoder& decoder)
{
    return decodeAllOf<ToolOutputAvailableChunk>(decoder);
}
Json ToolOutputAvailableChunk::toJSON() const { return encodeAllOf(*this); }
std::size_t hashValue(const ToolOutputAvailableChunk& value) { return hashMembers(value.value1, value.value2); }

} // namespace vx::Components::Schemas
