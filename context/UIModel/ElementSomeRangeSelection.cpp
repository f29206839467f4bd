#include "context/UIModel/ElementSomeRangeSelection.h"

#include "context/UIModel/HashCombiner.h"
#include "context/UIModel/JsonFields.h"

namespace vx::UIModel {

Json ElementSomeRangeSelection::toJSON() const
{
    Json object = Json::object();
    object["type"] = JsonFields::utf8(type());
    object["text"] = JsonFields::utf8(text);
    return object;
}

ElementSomeRangeSelection ElementSomeRangeSelection::fromJSON(const Json& value)
{
    const Json& object = JsonFields::object(value);
    ElementSomeRangeSelection selection;
    selection.text = JsonFields::requiredString(object, "text");
    return selection;
}

std::size_t hashValue(const ElementSomeRangeSelection& selection)
{
    HashCombiner hasher;
    hasher.add(ElementSomeRangeSelection::type());
    hasher.add(selection.text);
    return hasher.result();
}

} // namespace vx::UIModel
