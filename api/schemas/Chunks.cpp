#include "api/schemas/Chunks.h"

#include "api/schemas/SchemaCoding.h"
#include "core/json/Composite.h"

namespace vx::Components::Schemas {
namespace {

using coding::hashValues;
using coding::member;

using DataEnvelope = DataChunk::Envelope;
constexpr auto dataEnvelopeMembers = std::tuple{
    member(DataEnvelope::CodingKeys::type, &DataEnvelope::type),
    member(DataEnvelope::CodingKeys::id, &DataEnvelope::id),
    member(DataEnvelope::CodingKeys::transient, &DataEnvelope::transient),
};

using ToolInputEnvelope = ToolInputAvailableChunk::Envelope;
constexpr auto toolInputEnvelopeMembers = std::tuple{
    member(ToolInputEnvelope::CodingKeys::toolCallId, &ToolInputEnvelope::toolCallId),
    member(ToolInputEnvelope::CodingKeys::toolName, &ToolInputEnvelope::toolName),
    member(ToolInputEnvelope::CodingKeys::providerExecuted, &ToolInputEnvelope::providerExecuted),
    member(ToolInputEnvelope::CodingKeys::providerMetadata, &ToolInputEnvelope::providerMetadata),
    member(ToolInputEnvelope::CodingKeys::dynamic, &ToolInputEnvelope::dynamic),
};

using ToolOutputEnvelope = ToolOutputAvailableChunk::Envelope;
constexpr auto toolOutputEnvelopeMembers = std::tuple{
    member(ToolOutputEnvelope::CodingKeys::toolCallId, &ToolOutputEnvelope::toolCallId),
    member(ToolOutputEnvelope::CodingKeys::providerExecuted, &ToolOutputEnvelope::providerExecuted),
    member(ToolOutputEnvelope::CodingKeys::dynamic, &ToolOutputEnvelope::dynamic),
    member(ToolOutputEnvelope::CodingKeys::preliminary, &ToolOutputEnvelope::preliminary),
};

} // namespace

// Data chunk

DataEnvelope DataEnvelope::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, dataEnvelopeMembers);
}
Json DataEnvelope::toJson() const
{
    return coding::encodeMembers(*this, dataEnvelopeMembers);
}
std::size_t hashValue(const DataEnvelope& value)
{
    return coding::hashMembers(value, dataEnvelopeMembers);
}

DataChunk::Data DataChunk::Data::decode(const json::Decoder& decoder)
{
    return Data(json::decodeOneOf<Value>(decoder, discriminator, mapping));
}
Json DataChunk::Data::toJson() const
{
    return json::encodeOneOf(value_);
}
std::size_t hashValue(const DataChunk::Data& value)
{
    Hasher hasher;
    json::combineOneOf(hasher, value.value_);
    return hasher.finalize();
}

DataChunk DataChunk::decode(const json::Decoder& decoder)
{
    return coding::decodeAllOf<DataChunk>(decoder);
}
Json DataChunk::toJson() const
{
    return coding::encodeAllOf(*this);
}
std::size_t hashValue(const DataChunk& value)
{
    return hashValues(value.envelope, value.payload);
}

// Tool-input-available chunk

using ProviderMetadataPayload = ToolInputAvailableChunk::Envelope::ProviderMetadataPayload;

ProviderMetadataPayload::AdditionalPropertiesPayload
ProviderMetadataPayload::AdditionalPropertiesPayload::decode(const json::Decoder& decoder)
{
    return AdditionalPropertiesPayload{decoder.decode<std::map<QString, json::ValueContainer>>()};
}
Json ProviderMetadataPayload::AdditionalPropertiesPayload::toJson() const
{
    return json::encode(additionalProperties);
}
std::size_t hashValue(const ProviderMetadataPayload::AdditionalPropertiesPayload& value)
{
    return hashValues(value.additionalProperties);
}

ProviderMetadataPayload ProviderMetadataPayload::decode(const json::Decoder& decoder)
{
    return ProviderMetadataPayload{decoder.decode<std::map<QString, AdditionalPropertiesPayload>>()};
}
Json ProviderMetadataPayload::toJson() const
{
    return json::encode(additionalProperties);
}
std::size_t hashValue(const ProviderMetadataPayload& value)
{
    return hashValues(value.additionalProperties);
}

ToolInputEnvelope ToolInputEnvelope::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, toolInputEnvelopeMembers);
}
Json ToolInputEnvelope::toJson() const
{
    return coding::encodeMembers(*this, toolInputEnvelopeMembers);
}
std::size_t hashValue(const ToolInputEnvelope& value)
{
    return coding::hashMembers(value, toolInputEnvelopeMembers);
}

ToolInputAvailableChunk::Input ToolInputAvailableChunk::Input::decode(const json::Decoder& decoder)
{
    return Input(json::decodeOneOf<Value>(decoder, discriminator, mapping));
}
Json ToolInputAvailableChunk::Input::toJson() const
{
    return json::encodeOneOf(value_);
}
std::size_t hashValue(const ToolInputAvailableChunk::Input& value)
{
    Hasher hasher;
    json::combineOneOf(hasher, value.value_);
    return hasher.finalize();
}

ToolInputAvailableChunk ToolInputAvailableChunk::decode(const json::Decoder& decoder)
{
    return coding::decodeAllOf<ToolInputAvailableChunk>(decoder);
}
Json ToolInputAvailableChunk::toJson() const
{
    return coding::encodeAllOf(*this);
}
std::size_t hashValue(const ToolInputAvailableChunk& value)
{
    return hashValues(value.envelope, value.payload);
}

// Tool-output-available chunk

ToolOutputEnvelope ToolOutputEnvelope::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, toolOutputEnvelopeMembers);
}
Json ToolOutputEnvelope::toJson() const
{
    return coding::encodeMembers(*this, toolOutputEnvelopeMembers);
}
std::size_t hashValue(const ToolOutputEnvelope& value)
{
    return coding::hashMembers(value, toolOutputEnvelopeMembers);
}

ToolOutputAvailableChunk ToolOutputAvailableChunk::decode(const json::Decoder& decoder)
{
    return coding::decodeAllOf<ToolOutputAvailableChunk>(decoder);
}
Json ToolOutputAvailableChunk::toJson() const
{
    return coding::encodeAllOf(*this);
}
std::size_t hashValue(const ToolOutputAvailableChunk& value)
{
    return hashValues(value.envelope, value.payload);
}

} // namespace vx::Components::Schemas
