#include "api/schemas/Document.h"

#include "api/schemas/SchemaCoding.h"

namespace vx::Components::Schemas {
namespace {

using Chunk = Document::ChunksPayloadPayload;
constexpr auto chunkMembers = std::tuple{
    coding::member(Chunk::CodingKeys::index, &Chunk::index),
    coding::member(Chunk::CodingKeys::embedding, &Chunk::embedding),
};

using DocumentKeys = Document::CodingKeys;
constexpr auto documentMembers = std::tuple{
    coding::member(DocumentKeys::fileHash, &Document::fileHash),
    coding::member(DocumentKeys::filePath, &Document::filePath),
    coding::member(DocumentKeys::fileSize, &Document::fileSize),
    coding::member(DocumentKeys::createdAt, &Document::createdAt),
    coding::member(DocumentKeys::modifiedAt, &Document::modifiedAt),
    coding::member(DocumentKeys::chunks, &Document::chunks),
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
