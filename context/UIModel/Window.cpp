#include "context/UIModel/Window.h"

#include "context/UIModel/HashCombiner.h"
#include "context/UIModel/JsonFields.h"

namespace vx::UIModel {

Json Window::toJSON() const
{
    Json object = Json::object();
    object["key"] = JsonFields::utf8(key);
    if (documentUri)
        object["documentUri"] = JsonFields::utf8(*documentUri);
    if (title)
        object["title"] = JsonFields::utf8(*title);
    if (frameInScreen)
        object["frameInScreen"] = frameInScreen->toJSON();
    object["timestamp"] = timestamp;
    return object;
}

Window Window::fromJSON(const Json& value)
{
    const Json& object = JsonFields::object(value);
    Window window;
    window.key = JsonFields::requiredString(object, "key");
    window.documentUri = JsonFields::optionalString(object, "documentUri");
    window.title = JsonFields::optionalString(object, "title");
    window.frameInScreen = JsonFields::optional<Frame>(object, "frameInScreen");
    window.timestamp = JsonFields::requiredInteger(object, "timestamp");
    return window;
}

std::size_t hashValue(const Window& window)
{
    HashCombiner hasher;
    hasher.add(window.key);
    hasher.add(window.documentUri);
    hasher.add(window.title);
    hasher.add(window.frameInScreen);
    hasher.add(window.timestamp);
    return hasher.result();
}

} // namespace vx::UIModel
