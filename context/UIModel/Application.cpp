#include "context/UIModel/Application.h"

#include "context/UIModel/HashCombiner.h"
#include "context/UIModel/JsonFields.h"

namespace vx::UIModel {

Json Application::toJSON() const
{
    Json object = Json::object();
    object["key"] = JsonFields::utf8(key);
    if (bundleId)
        object["bundleId"] = JsonFields::utf8(*bundleId);
    if (name)
        object["name"] = JsonFields::utf8(*name);
    object["timestamp"] = timestamp;
    return object;
}

Application Application::fromJSON(const Json& value)
{
    const Json& object = JsonFields::object(value);
    Application application;
    application.key = JsonFields::requiredString(object, "key");
    application.bundleId = JsonFields::optionalString(object, "bundleId");
    application.name = JsonFields::optionalString(object, "name");
    application.timestamp = JsonFields::requiredInteger(object, "timestamp");
    return application;
}

std::size_t hashValue(const Application& application)
{
    HashCombiner hasher;
    hasher.add(application.key);
    hasher.add(application.bundleId);
    hasher.add(application.name);
    hasher.add(application.timestamp);
    return hasher.result();
}

} // namespace vx::UIModel
