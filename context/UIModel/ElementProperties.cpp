#include "context/UIModel/ElementProperties.h"

#include "context/UIModel/HashCombiner.h"
#include "context/UIModel/JsonFields.h"

namespace vx::UIModel {

namespace {

void put(Json& object, const char* key, const std::optional<QString>& value)
{
    if (value)
        object[key] = JsonFields::utf8(*value);
}

} // namespace

Json ElementProperties::toJSON() const
{
    Json object = Json::object();
    put(object, "role", role);
    put(object, "subrole", subrole);
    put(object, "identifier", identifier);
    put(object, "title", title);
    put(object, "description", description);
    put(object, "help", help);
    put(object, "value", value);
    put(object, "placeholder", placeholder);
    put(object, "label", label);
    put(object, "roleDesc", roleDesc);
    if (isEnabled)
        object["isEnabled"] = *isEnabled;
    return object;
}

ElementProperties ElementProperties::fromJSON(const Json& value)
{
    const Json& object = JsonFields::object(value);
    ElementProperties properties;
    properties.role = JsonFields::optionalString(object, "role");
    properties.subrole = JsonFields::optionalString(object, "subrole");
    properties.identifier = JsonFields::optionalString(object, "identifier");
    properties.title = JsonFields::optionalString(object, "title");
    properties.description = JsonFields::optionalString(object, "description");
    properties.help = JsonFields::optionalString(object, "help");
    properties.value = JsonFields::optionalString(object, "value");
    properties.placeholder = JsonFields::optionalString(object, "placeholder");
    properties.label = JsonFields::optionalString(object, "label");
    properties.roleDesc = JsonFields::optionalString(object, "roleDesc");
    properties.isEnabled = JsonFields::optionalBool(object, "isEnabled");
    return properties;
}

std::size_t hashValue(const ElementProperties& properties)
{
    HashCombiner hasher;
    hasher.add(properties.role);
    hasher.add(properties.subrole);
    hasher.add(properties.identifier);
    hasher.add(properties.title);
    hasher.add(properties.description);
    hasher.add(properties.help);
    hasher.add(properties.value);
    hasher.add(properties.placeholder);
    hasher.add(properties.label);
    hasher.add(properties.roleDesc);
    hasher.add(properties.isEnabled);
    return hasher.result();
}

} // namespace vx::UIModel
