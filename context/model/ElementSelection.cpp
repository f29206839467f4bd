#include "context/model/ElementSelection.h"

#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"

namespace vx::UIModel {

namespace {

Json typedObject(const QString& type)
{
    Json object = Json::object();
    json::encodeMember(object, "type", type);
    return object;
}

} // namespace

Json ElementRangeSelection::toJson() const
{
    Json object = typedObject(type());
    json::encodeMember(object, "text", text);
    json::encodeMember(object, "location", location);
    json::encodeMember(object, "length", length);
    return object;
}

ElementRangeSelection ElementRangeSelection::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    return {object.required<QString>("text"), object.required<qint64>("location"), object.required<qint64>("length")};
}

Json ElementSomeRangeSelection::toJson() const
{
    Json object = typedObject(type());
    json::encodeMember(object, "text", text);
    return object;
}

ElementSomeRangeSelection ElementSomeRangeSelection::decode(const json::Decoder& decoder)
{
    return {decoder.object().required<QString>("text")};
}

Json ElementPointSelection::toJson() const
{
    Json object = typedObject(type());
    json::encodeMember(object, "text", text);
    json::encodeMember(object, "location", location);
    return object;
}

ElementPointSelection ElementPointSelection::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    return {object.required<QString>("text"), object.required<qint64>("location")};
}

Json ElementSomePointSelection::toJson() const
{
    Json object = typedObject(type());
    json::encodeMember(object, "location", location);
    return object;
}

ElementSomePointSelection ElementSomePointSelection::decode(const json::Decoder& decoder)
{
    return {decoder.object().required<qint64>("location")};
}

Json ElementSelection::toJson() const
{
    return std::visit([](const auto& record) { return record.toJson(); }, record_);
}

ElementSelection ElementSelection::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    const QString type = object.required<QString>("type");
    if (type == ElementRangeSelection::type())
        return ElementRangeSelection::decode(decoder);
    if (type == ElementSomeRangeSelection::type())
        return ElementSomeRangeSelection::decode(decoder);
    if (type == ElementPointSelection::type())
        return ElementPointSelection::decode(decoder);
    if (type == ElementSomePointSelection::type())
        return ElementSomePointSelection::decode(decoder);
    object.dataCorrupted("type", QStringLiteral("Unknown selection type \"%1\".").arg(type));
}

std::size_t hashValue(const ElementRangeSelection& selection)
{
    Hasher hasher;
    hasher.combine(ElementRangeSelection::type());
    hasher.combine(selection.text);
    hasher.combine(selection.location);
    hasher.combine(selection.length);
    return hasher.finalize();
}

std::size_t hashValue(const ElementSomeRangeSelection& selection)
{
    Hasher hasher;
    hasher.combine(ElementSomeRangeSelection::type());
    hasher.combine(selection.text);
    return hasher.finalize();
}

std::size_t hashValue(const ElementPointSelection& selection)
{
    Hasher hasher;
    hasher.combine(ElementPointSelection::type());
    hasher.combine(selection.text);
    hasher.combine(selection.location);
    return hasher.finalize();
}

std::size_t hashValue(const ElementSomePointSelection& selection)
{
    Hasher hasher;
    hasher.combine(ElementSomePointSelection::type());
    hasher.combine(selection.location);
    return hasher.finalize();
}

std::size_t hashValue(const ElementSelection& selection)
{
    Hasher hasher;
    hasher.combine(std::size_t(selection.kind()));
    switch (selection.kind()) {
    case ElementSelection::Kind::range:
        hasher.combine(*selection.as<ElementRangeSelection>());
        break;
    case ElementSelection::Kind::someRange:
        hasher.combine(*selection.as<ElementSomeRangeSelection>());
        break;
    case ElementSelection::Kind::point:
        hasher.combine(*selection.as<ElementPointSelection>());
        break;
    case ElementSelection::Kind::somePoint:
        hasher.combine(*selection.as<ElementSomePointSelection>());
        break;
    }
    return hasher.finalize();
}

} // namespace vx::UIModel
