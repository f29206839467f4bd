#include "chat-protocol/message/ProviderMetadata.h"

#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"

namespace vx {

ProviderMetadata::ProviderMetadata(const ProviderMetadata& other) = default;
ProviderMetadata::ProviderMetadata(ProviderMetadata&& other) noexcept = default;
ProviderMetadata& ProviderMetadata::operator=(const ProviderMetadata& other) = default;
ProviderMetadata& ProviderMetadata::operator=(ProviderMetadata&& other) noexcept = default;
ProviderMetadata::~ProviderMetadata() = default;

ProviderMetadata ProviderMetadata::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    Entries entries;
    for (const auto& [providerKey, inner] : object.members()) {
        const json::Decoder::Link providerLink{decoder.link(), providerKey, 0, false};
        const json::Decoder provider(inner, &providerLink);
        if (!json::isValidUtf8(providerKey))
            decoder.invalidValue(QStringLiteral("a key is not valid UTF-8."));
        const json::ObjectDecoder values = provider.object();
        Values decoded;
        for (const auto& [key, member] : values.members()) {
            if (!json::isValidUtf8(key))
                provider.invalidValue(QStringLiteral("a key is not valid UTF-8."));
            const json::Decoder::Link link{&providerLink, key, 0, false};
            decoded.insert(QString::fromStdString(key), JsonValue::decode(json::Decoder(member, &link)));
        }
        entries.insert(QString::fromStdString(providerKey), std::move(decoded));
    }
    return ProviderMetadata(std::move(entries));
}

Json ProviderMetadata::toJson() const
{
    // Keys are unique in a QMap, so members are appended without a lookup.
    Json result = Json::object();
    for (auto provider = entries_.cbegin(); provider != entries_.cend(); ++provider) {
        Json values = Json::object();
        for (auto it = provider->cbegin(); it != provider->cend(); ++it)
            values.get_ref<Json::object_t&>().emplace_back(it.key().toStdString(), it->toJson());
        result.get_ref<Json::object_t&>().emplace_back(provider.key().toStdString(), std::move(values));
    }
    return result;
}

std::size_t hashValue(const ProviderMetadata& metadata)
{
    // QMap iterates in key order, so the insertion order of the source never shows.
    Hasher hasher;
    hasher.combine(std::size_t(metadata.entries().size()));
    for (auto provider = metadata.entries().cbegin(); provider != metadata.entries().cend(); ++provider) {
        hasher.combine(provider.key());
        hasher.combine(std::size_t(provider->size()));
        for (auto it = provider->cbegin(); it != provider->cend(); ++it) {
            hasher.combine(it.key());
            hasher.combine(*it);
        }
    }
    return hasher.finalize();
}

} // namespace vx
