#include "context/UIModel/ElementSomePointSelection.h"

#include "context/UIModel/HashCombiner.h"
#include "context/UIModel/JsonFields.h"

namespace vx::UIModel {

Json ElementSomePointSelection::toJSON() const
{
    Json object = Json::object();
    object["type"] = JsonFields::utf8(type());
    object["location"] = location;
    return object;
}

ElementSomePointSelection ElementSomePointSelection::fromJSON(const Json& value)
{
    const Json& object = JsonFields::object(value);
    ElementSomePointSelection selection;
    selection.location = JsonFields::requiredInteger(object, "location");
    return selection;
}

std::size_t hashValue(const ElementSomePointSelection& selection)
{
    HashCombiner hasher;
    hasher.add(ElementSomePointSelection::type());
    hasher.add(selection.location);
    return hasher.result();
}

} // namespace vx::UIModel
