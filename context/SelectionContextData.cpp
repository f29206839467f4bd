#include "context/SelectionContextData.h"

#include "context/UIModel/HashCombiner.h"
#include "context/UIModel/JsonFields.h"

namespace vx {

using namespace UIModel;

SelectionContextData::SelectionContextData(ElementSelection selection, ElementProperties properties,
                                           std::optional<QString> key, std::optional<Window> window,
                                           std::optional<Application> application)
    : selection(std::move(selection))
    , properties(std::move(properties))
    , key(std::move(key))
    , window(std::move(window))
    , application(std::move(application))
{
}

Json SelectionContextData::toJSON() const
{
    Json json = Json::object();
    json["type"] = JsonFields::utf8(type);
    json["selection"] = selection.toJSON();
    json["properties"] = properties.toJSON();
    if (key)
        json["key"] = JsonFields::utf8(*key);
    if (window)
        json["window"] = window->toJSON();
    if (application)
        json["application"] = application->toJSON();
    return json;
}

SelectionContextData SelectionContextData::fromJSON(const Json& value)
{
    const Json& object = JsonFields::object(value);
    return SelectionContextData(JsonFields::required<ElementSelection>(object, "selection"),
                                JsonFields::required<ElementProperties>(object, "properties"),
                                JsonFields::optionalString(object, "key"), JsonFields::optional<Window>(object, "window"),
                                JsonFields::optional<Application>(object, "application"));
}

std::size_t hashValue(const SelectionContextData& data)
{
    HashCombiner hasher;
    hasher.add(data.type);
    hasher.add(hashValue(data.selection));
    hasher.add(hashValue(data.properties));
    hasher.add(data.key);
    hasher.add(data.window);
    hasher.add(data.application);
    return hasher.result();
}

} // namespace vx
