#include "context/UIModel/ElementRangeSelection.h"

#include "context/UIModel/HashCombiner.h"
#include "context/UIModel/JsonFields.h"

namespace vx::UIModel {

Json ElementRangeSelection::toJSON() const
{
    Json object = Json::object();
    object["type"] = JsonFields::utf8(type());
    object["text"] = JsonFields::utf8(text);
    object["location"] = location;
    object["length"] = length;
    return object;
}

ElementRangeSelection ElementRangeSelection::fromJSON(const Json& value)
{
    const Json& object = JsonFields::object(value);
    ElementRangeSelection selection;
    selection.text = JsonFields::requiredString(object, "text");
    selection.location = JsonFields::requiredInteger(object, "location");
    selection.length = JsonFields::requiredInteger(object, "length");
    return selection;
}

std::size_t hashValue(const ElementRangeSelection& selection)
{
    HashCombiner hasher;
    hasher.add(ElementRangeSelection::type());
    hasher.add(selection.text);
    hasher.add(selection.location);
    hasher.add(selection.length);
    return hasher.result();
}

} // namespace vx::UIModel
