#include "api/schemas/Document.h"

#include "platform/http/Hasher.h"

namespace vx::Components::Schemas {

Document::ChunksPayloadPayload Document::ChunksPayloadPayload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    return ChunksPayloadPayload{object.required<QString>(CodingKeys::index),
                                object.required<std::vector<float>>(CodingKeys::embedding)};
}

Json Document::ChunksPayloadPayload::toJSON() const
{
    Json json = Json::object();
    http::encodeMember(json, CodingKeys::index, index);
    http::encodeMember(json, CodingKeys::embedding, embedding);
    return json;
}

std::size_t hashValue(const Document::ChunksPayloadPayload& value)
{
    http::Hasher hasher;
    hasher.combine(value.index);
    hasher.combine(value.embedding);
    return hasher.finalize();
}

Document Document::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    Document value;
    value.fileHash = object.required<QString>(CodingKeys::fileHash);
    value.filePath = object.required<QString>(CodingKeys::filePath);
    value.fileSize = object.required<qint64>(CodingKeys::fileSize);
    value.createdAt = object.required<TimePoint>(CodingKeys::createdAt);
    value.modifiedAt = object.required<TimePoint>(CodingKeys::modifiedAt);
    value.chunks = object.required<std::vector<ChunksPayloadPayload>>(CodingKeys::chunks);
    return value;
}

Json Document::toJSON() const
{
    Json json = Json::object();
    http::encodeMember(json, CodingKeys::fileHash, fileHash);
    http::encodeMember(json, CodingKeys::filePath, filePath);
    http::encodeMember(json, CodingKeys::fileSize, fileSize);
    http::encodeMember(json, CodingKeys::createdAt, createdAt);
    http::encodeMember(json, CodingKeys::modifiedAt, modifiedAt);
    http::encodeMember(json, CodingKeys::chunks, chunks);
    return json;
}

std::size_t hashValue(const Document& value)
{
    http::Hasher hasher;
    hasher.combine(value.fileHash);
    hasher.combine(value.filePath);
    hasher.combine(value.fileSize);
    hasher.combine(value.createdAt);
    hasher.combine(value.modifiedAt);
    hasher.combine(value.chunks);
    return hasher.finalize();
}

} // namespace vx::Components::Schemas
