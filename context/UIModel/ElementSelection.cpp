#include "context/UIModel/ElementSelection.h"

#include "context/UIModel/HashCombiner.h"
#include "context/UIModel/JsonFields.h"

namespace vx::UIModel {

Json ElementSelection::toJSON() const
{
    return std::visit([](const auto& record) { return record.toJSON(); }, record_);
}

ElementSelection ElementSelection::fromJSON(const Json& value)
{
    const Json& object = JsonFields::object(value);
    const QString type = JsonFields::requiredString(object, "type");
    if (type == ElementRangeSelection::type())
        return ElementRangeSelection::fromJSON(object);
    if (type == ElementSomeRangeSelection::type())
        return ElementSomeRangeSelection::fromJSON(object);
    if (type == ElementPointSelection::type())
        return ElementPointSelection::fromJSON(object);
    if (type == ElementSomePointSelection::type())
        return ElementSomePointSelection::fromJSON(object);
    throw DecodingError::unknownType(type);
}

std::size_t hashValue(const ElementSelection& selection)
{
    HashCombiner hasher;
    hasher.add(std::size_t(selection.kind()));
    switch (selection.kind()) {
    case ElementSelection::Kind::range: hasher.add(hashValue(*selection.as<ElementRangeSelection>())); break;
    case ElementSelection::Kind::someRange: hasher.add(hashValue(*selection.as<ElementSomeRangeSelection>())); break;
    case ElementSelection::Kind::point: hasher.add(hashValue(*selection.as<ElementPointSelection>())); break;
    case ElementSelection::Kind::somePoint: hasher.add(hashValue(*selection.as<ElementSomePointSelection>())); break;
    }
    return hasher.result();
}

} // namespace vx::UIModel
