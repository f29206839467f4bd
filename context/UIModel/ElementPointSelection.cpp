#include "context/UIModel/ElementPointSelection.h"

#include "context/UIModel/HashCombiner.h"
#include "context/UIModel/JsonFields.h"

namespace vx::UIModel {

Json ElementPointSelection::toJSON() const
{
    Json object = Json::object();
    object["type"] = JsonFields::utf8(type());
    object["text"] = JsonFields::utf8(text);
    object["location"] = location;
    return object;
}

ElementPointSelection ElementPointSelection::fromJSON(const Json& value)
{
    const Json& object = JsonFields::object(value);
    ElementPointSelection selection;
    selection.text = JsonFields::requiredString(object, "text");
    selection.location = JsonFields::requiredInteger(object, "location");
    return selection;
}

std::size_t hashValue(const ElementPointSelection& selection)
{
    HashCombiner hasher;
    hasher.add(ElementPointSelection::type());
    hasher.add(selection.text);
    hasher.add(selection.location);
    return hasher.result();
}

} // namespace vx::UIModel
