#include "api/schemas/DataPayloads.h"

#include "api/schemas/SchemaCoding.h"
#include "platform/http/Hasher.h"

namespace vx::Components::Schemas {
namespace {

template <typename Payload>
Payload decodeTyped(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    coding::decodeConstant(object, Payload::CodingKeys::type, Payload::typeValue, "typePayload");
    return Payload(object.required<typename Payload::DataPayload>(Payload::CodingKeys::data));
}

template <typename Payload>
Json encodeTyped(const Payload& payload)
{
    Json json = Json::object();
    json[std::string(Payload::CodingKeys::type)] = std::string(Payload::typeValue);
    http::encodeMember(json, Payload::CodingKeys::data, payload.data);
    return json;
}

} // namespace

DataPrefetchedOnScreenWindowList::DataPayload
DataPrefetchedOnScreenWindowList::DataPayload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    return DataPayload{object.required<QString>(CodingKeys::result), object.required<double>(CodingKeys::timestamp)};
}

Json DataPrefetchedOnScreenWindowList::DataPayload::toJSON() const
{
    Json json = Json::object();
    http::encodeMember(json, CodingKeys::result, result);
    http::encodeMember(json, CodingKeys::timestamp, timestamp);
    return json;
}

DataPrefetchedOnScreenWindowList DataPrefetchedOnScreenWindowList::decode(const http::Decoder& decoder)
{
    return decodeTyped<DataPrefetchedOnScreenWindowList>(decoder);
}

Json DataPrefetchedOnScreenWindowList::toJSON() const
{
    return encodeTyped(*this);
}

std::size_t hashValue(const DataPrefetchedOnScreenWindowList& value)
{
    http::Hasher hasher;
    hasher.combine(QStringLiteral("data-prefetchedOnScreenWindowList"));
    hasher.combine(value.data.result);
    hasher.combine(value.data.timestamp);
    return hasher.finalize();
}

DataPrefetchedOnScreenWindowContents DataPrefetchedOnScreenWindowContents::decode(const http::Decoder& decoder)
{
    return decodeTyped<DataPrefetchedOnScreenWindowContents>(decoder);
}

Json DataPrefetchedOnScreenWindowContents::toJSON() const
{
    return encodeTyped(*this);
}

std::size_t hashValue(const DataPrefetchedOnScreenWindowContents& value)
{
    http::Hasher hasher;
    hasher.combine(QStringLiteral("data-prefetchedOnScreenWindowContents"));
    hasher.combine(value.data.result);
    hasher.combine(value.data.timestamp);
    return hasher.finalize();
}

DataSelectionContextPreview::DataPayload DataSelectionContextPreview::DataPayload::decode(const http::Decoder& decoder)
{
    return DataPayload{decoder.object().required<QString>(CodingKeys::preview)};
}

Json DataSelectionContextPreview::DataPayload::toJSON() const
{
    Json json = Json::object();
    http::encodeMember(json, CodingKeys::preview, preview);
    return json;
}

DataSelectionContextPreview DataSelectionContextPreview::decode(const http::Decoder& decoder)
{
    return decodeTyped<DataSelectionContextPreview>(decoder);
}

Json DataSelectionContextPreview::toJSON() const
{
    return encodeTyped(*this);
}

std::size_t hashValue(const DataSelectionContextPreview& value)
{
    http::Hasher hasher;
    hasher.combine(QStringLiteral("data-selectionContextPreview"));
    hasher.combine(value.data.preview);
    return hasher.finalize();
}

} // namespace vx::Components::Schemas
