#include "chat-protocol/SourceDocumentChunk.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

SourceDocumentChunk SourceDocumentChunk::decode(const Json& value)
{
    const JsonReader reader(value);
    SourceDocumentChunk chunk;
    chunk.sourceId = reader.requiredString("sourceId");
    chunk.mediatype = reader.requiredString("mediatype");
    chunk.title = reader.requiredString("title");
    chunk.filename = reader.optionalString("filename");
    chunk.providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return chunk;
}

std::size_t hashValue(const SourceDocumentChunk& chunk)
{
    Hasher hasher;
    hasher.add(chunk.sourceId);
    hasher.add(chunk.mediatype);
    hasher.add(chunk.title);
    hasher.add(chunk.filename);
    hasher.add(chunk.providerMetadata);
    return hasher.result();
}

} // namespace vx
