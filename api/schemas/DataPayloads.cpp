#include "api/schemas/DataPayloads.h"

#include "api/schemas/SchemaCoding.h"

namespace vx::Components::Schemas {
namespace {

using WindowsPayload = DataPrefetchedOnScreenWindowList::DataPayload;
constexpr auto windowsMembers = std::tuple{
    coding::member(WindowsPayload::CodingKeys::result, &WindowsPayload::result),
    coding::member(WindowsPayload::CodingKeys::timestamp, &WindowsPayload::timestamp),
};

using PreviewPayload = DataSelectionContextPreview::DataPayload;
constexpr auto previewMembers = std::tuple{
    coding::member(PreviewPayload::CodingKeys::preview, &PreviewPayload::preview),
};

template <typename Payload>
Payload decodeTyped(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    coding::decodeConstant(object, Payload::CodingKeys::type, Payload::typeValue, "typePayload");
    return Payload(object.required<typename Payload::DataPayload>(Payload::CodingKeys::data));
}

template <typename Payload>
Json encodeTyped(const Payload& payload)
{
    Json json = Json::object();
    json[std::string(Payload::CodingKeys::type)] = std::string(Payload::typeValue);
    json::encodeMember(json, Payload::CodingKeys::data, payload.data);
    return json;
}

} // namespace

WindowsPayload WindowsPayload::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, windowsMembers);
}

Json WindowsPayload::toJson() const
{
    return coding::encodeMembers(*this, windowsMembers);
}

DataPrefetchedOnScreenWindowList DataPrefetchedOnScreenWindowList::decode(const json::Decoder& decoder)
{
    return decodeTyped<DataPrefetchedOnScreenWindowList>(decoder);
}

Json DataPrefetchedOnScreenWindowList::toJson() const
{
    return encodeTyped(*this);
}

std::size_t hashValue(const DataPrefetchedOnScreenWindowList& value)
{
    return coding::hashValues(QStringLiteral("data-prefetchedOnScreenWindowList"), value.data.result, value.data.timestamp);
}

DataPrefetchedOnScreenWindowContents DataPrefetchedOnScreenWindowContents::decode(const json::Decoder& decoder)
{
    return decodeTyped<DataPrefetchedOnScreenWindowContents>(decoder);
}

Json DataPrefetchedOnScreenWindowContents::toJson() const
{
    return encodeTyped(*this);
}

std::size_t hashValue(const DataPrefetchedOnScreenWindowContents& value)
{
    return coding::hashValues(QStringLiteral("data-prefetchedOnScreenWindowContents"), value.data.result,
                              value.data.timestamp);
}

PreviewPayload PreviewPayload::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, previewMembers);
}

Json PreviewPayload::toJson() const
{
    return coding::encodeMembers(*this, previewMembers);
}

DataSelectionContextPreview DataSelectionContextPreview::decode(const json::Decoder& decoder)
{
    return decodeTyped<DataSelectionContextPreview>(decoder);
}

Json DataSelectionContextPreview::toJson() const
{
    return encodeTyped(*this);
}

std::size_t hashValue(const DataSelectionContextPreview& value)
{
    return coding::hashValues(QStringLiteral("data-selectionContextPreview"), value.data.preview);
}

} // namespace vx::Components::Schemas
