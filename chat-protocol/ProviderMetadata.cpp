#include "chat-protocol/ProviderMetadata.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

namespace vx {

namespace {

QString keyOf(const std::string& key, const QStringList& path)
{
    if (!JsonReader::isValidUtf8(key))
        throw DecodingError::dataCorrupted(path, QStringLiteral("a key is not valid UTF-8"));
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace

ProviderMetadata::ProviderMetadata(const ProviderMetadata& other) = default;
ProviderMetadata::ProviderMetadata(ProviderMetadata&& other) noexcept = default;
ProviderMetadata& ProviderMetadata::operator=(const ProviderMetadata& other) = default;
ProviderMetadata& ProviderMetadata::operator=(ProviderMetadata&& other) noexcept = default;
ProviderMetadata::~ProviderMetadata() = default;

ProviderMetadata ProviderMetadata::fromJson(const Json& value)
{
    if (!value.is_object())
        throw DecodingError::typeMismatch({}, QStringLiteral("an object"), JsonReader::kindName(value));
    Entries entries;
    for (const auto& [providerKey, inner] : value.get_ref<const Json::object_t&>()) {
        const QString provider = keyOf(providerKey, {});
        if (inner.is_null())
            throw DecodingError::valueNotFound({provider}, QStringLiteral("an object"));
        if (!inner.is_object())
            throw DecodingError::typeMismatch({provider}, QStringLiteral("an object"), JsonReader::kindName(inner));
        Values values;
        for (const auto& [key, member] : inner.get_ref<const Json::object_t&>()) {
            const QString name = keyOf(key, {provider});
            try {
                values.insert(name, JSONValue::fromJson(member));
            } catch (const DecodingError& error) {
                throw error.prefixed(name).prefixed(provider);
            }
        }
        entries.insert(provider, std::move(values));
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
    hasher.add(std::size_t(metadata.entries().size()));
    for (auto provider = metadata.entries().cbegin(); provider != metadata.entries().cend(); ++provider) {
        hasher.add(provider.key());
        hasher.add(std::size_t(provider->size()));
        for (auto it = provider->cbegin(); it != provider->cend(); ++it) {
            hasher.add(it.key());
            hasher.add(*it);
        }
    }
    return hasher.result();
}

} // namespace vx
