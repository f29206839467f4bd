#include "chat-protocol/FilePart.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/JsonWriter.h"

namespace vx {

FilePart FilePart::decode(const Json& value)
{
    const JsonReader reader(value);
    auto mediaType = reader.requiredString("mediaType");
    auto filename = reader.optionalString("filename");
    auto url = reader.requiredString("url");
    auto providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return FilePart(std::move(mediaType), std::move(filename), std::move(url), std::move(providerMetadata));
}

Json FilePart::encode() const
{
    return JsonWriter()
        .add("type", type)
        .add("mediaType", mediaType)
        .addIfPresent("filename", filename)
        .add("url", url)
        .addIfPresent("providerMetadata", providerMetadata)
        .take();
}

std::size_t hashValue(const FilePart& part)
{
    Hasher hasher;
    hasher.add(std::string_view("file"));
    hasher.add(part.mediaType);
    hasher.add(part.filename);
    hasher.add(part.url);
    hasher.add(part.providerMetadata);
    return hasher.result();
}

} // namespace vx
