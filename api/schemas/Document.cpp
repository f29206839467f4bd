#include "api/schemas/Document.h"

#include "api/schemas/SchemaCoding.h"

namespace vx::Components::Schemas {
namespace {

using Chunk = Document::ChunksPayloadPayload;
constexpr auto chunkMembers = std::tuple{
    coding::member(Chunk::CodingKeys::index, &Chunk::index),
    coding::member(Chunk::CodingKeys::embedding, &Chunk::embedding),
};

using Keys = Document::CodingKeys;
constexpr auto documentMembers = std::tuple{
    coding::member(Keys::fileHash, &Document::fileHash),
    coding::member(Keys::filePath, &Document::filePath),
    coding::member(Keys::fileSize, &Document::fileSize),
    coding::member(Keys::createdAt, &Document::createdAt),
    coding::member(Keys::modifiedAt, &Document::modifiedAt),
    coding::member(Keys::chunks, &Document::chunks),
};

} // namespace

Chunk Chunk::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, chunkMembers);
}

Json Chunk::toJson() const
{
    return coding::encodeMembers(*this, chunkMembers);
}

std::size_t hashValue(const Chunk& value)
{
    return coding::hashMembers(value, chunkMembers);
}

Document Document::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, documentMembers);
}

Json Document::toJson() const
{
    return coding::encodeMembers(*this, documentMembers);
}

std::size_t hashValue(const Document& value)
{
    return coding::hashMembers(value, documentMembers);
}

} // namespace vx::Components::Schemas
