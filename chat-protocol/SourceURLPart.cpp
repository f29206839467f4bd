#include "chat-protocol/SourceURLPart.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/JsonWriter.h"

namespace vx {

SourceURLPart SourceURLPart::decode(const Json& value)
{
    const JsonReader reader(value);
    auto sourceId = reader.requiredString("sourceId");
    auto url = reader.requiredString("url");
    auto title = reader.optionalString("title");
    auto providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return SourceURLPart(std::move(sourceId), std::move(url), std::move(title), std::move(providerMetadata));
}

Json SourceURLPart::encode() const
{
    return JsonWriter()
        .add("type", type)
        .add("sourceId", sourceId)
        .add("url", url)
        .addIfPresent("title", title)
        .addIfPresent("providerMetadata", providerMetadata)
        .take();
}

std::size_t hashValue(const SourceURLPart& part)
{
    Hasher hasher;
    hasher.add(std::string_view("source-url"));
    hasher.add(part.sourceId);
    hasher.add(part.url);
    hasher.add(part.title);
    hasher.add(part.providerMetadata);
    return hasher.result();
}

} // namespace vx
