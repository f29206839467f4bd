#include "chat-protocol/SourceDocumentPart.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/JsonWriter.h"

namespace vx {

SourceDocumentPart SourceDocumentPart::decode(const Json& value)
{
    const JsonReader reader(value);
    auto sourceId = reader.requiredString("sourceId");
    auto mediaType = reader.requiredString("mediaType");
    auto title = reader.requiredString("title");
    auto filename = reader.optionalString("filename");
    auto providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return SourceDocumentPart(std::move(sourceId), std::move(mediaType), std::move(title), std::move(filename),
                              std::move(providerMetadata));
}

Json SourceDocumentPart::encode() const
{
    return JsonWriter()
        .add("type", type)
        .add("sourceId", sourceId)
        .add("mediaType", mediaType)
        .add("title", title)
        .addIfPresent("filename", filename)
        .addIfPresent("providerMetadata", providerMetadata)
        .take();
}

std::size_t hashValue(const SourceDocumentPart& part)
{
    Hasher hasher;
    hasher.add(std::string_view("source-document"));
    hasher.add(part.sourceId);
    hasher.add(part.mediaType);
    hasher.add(part.title);
    hasher.add(part.filename);
    hasher.add(part.providerMetadata);
    return hasher.result();
}

} // namespace vx
