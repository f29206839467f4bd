#include "context/model/UIModel.h"

#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"

namespace vx::UIModel {

namespace {

using json::encodeMember;

} // namespace

Json Frame::toJson() const
{
    Json object = Json::object();
    object["x"] = x;
    object["y"] = y;
    object["width"] = width;
    object["height"] = height;
    return object;
}

Frame Frame::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    return Frame{object.required<double>("x"), object.required<double>("y"), object.required<double>("width"),
                 object.required<double>("height")};
}

Json ElementProperties::toJson() const
{
    Json object = Json::object();
    encodeMember(object, "role", role);
    encodeMember(object, "subrole", subrole);
    encodeMember(object, "identifier", identifier);
    encodeMember(object, "title", title);
    encodeMember(object, "description", description);
    encodeMember(object, "help", help);
    encodeMember(object, "value", value);
    encodeMember(object, "placeholder", placeholder);
    encodeMember(object, "label", label);
    encodeMember(object, "roleDesc", roleDesc);
    encodeMember(object, "isEnabled", isEnabled);
    return object;
}

ElementProperties ElementProperties::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    ElementProperties properties;
    properties.role = object.optional<QString>("role");
    properties.subrole = object.optional<QString>("subrole");
    properties.identifier = object.optional<QString>("identifier");
    properties.title = object.optional<QString>("title");
    properties.description = object.optional<QString>("description");
    properties.help = object.optional<QString>("help");
    properties.value = object.optional<QString>("value");
    properties.placeholder = object.optional<QString>("placeholder");
    properties.label = object.optional<QString>("label");
    properties.roleDesc = object.optional<QString>("roleDesc");
    properties.isEnabled = object.optional<bool>("isEnabled");
    return properties;
}

Json Element::toJson() const
{
    Json object = Json::object();
    encodeMember(object, "key", key);
    encodeMember(object, "properties", properties);
    encodeMember(object, "frameInWindow", frameInWindow);
    encodeMember(object, "children", children);
    if (isOffscreen)
        object["isOffscreen"] = true;
    encodeMember(object, "timestamp", timestamp);
    return object;
}

Element Element::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    Element element;
    element.key = object.required<QString>("key");
    element.properties = object.required<ElementProperties>("properties");
    element.frameInWindow = object.optional<Frame>("frameInWindow");
    element.children = object.optional<QList<Element>>("children");
    element.isOffscreen = object.optional<bool>("isOffscreen").value_or(false);
    element.timestamp = object.required<qint64>("timestamp");
    return element;
}

Json Window::toJson() const
{
    Json object = Json::object();
    encodeMember(object, "key", key);
    encodeMember(object, "documentUri", documentUri);
    encodeMember(object, "title", title);
    encodeMember(object, "frameInScreen", frameInScreen);
    encodeMember(object, "timestamp", timestamp);
    return object;
}

Window Window::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    Window window;
    window.key = object.required<QString>("key");
    window.documentUri = object.optional<QString>("documentUri");
    window.title = object.optional<QString>("title");
    window.frameInScreen = object.optional<Frame>("frameInScreen");
    window.timestamp = object.required<qint64>("timestamp");
    return window;
}

Json Application::toJson() const
{
    Json object = Json::object();
    encodeMember(object, "key", key);
    encodeMember(object, "bundleId", bundleId);
    encodeMember(object, "name", name);
    encodeMember(object, "timestamp", timestamp);
    return object;
}

Application Application::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    Application application;
    application.key = object.required<QString>("key");
    application.bundleId = object.optional<QString>("bundleId");
    application.name = object.optional<QString>("name");
    application.timestamp = object.required<qint64>("timestamp");
    return application;
}

std::size_t hashValue(const Frame& frame)
{
    Hasher hasher;
    hasher.combine(frame.x);
    hasher.combine(frame.y);
    hasher.combine(frame.width);
    hasher.combine(frame.height);
    return hasher.finalize();
}

std::size_t hashValue(const ElementProperties& properties)
{
    Hasher hasher;
    hasher.combine(properties.role);
    hasher.combine(properties.subrole);
    hasher.combine(properties.identifier);
    hasher.combine(properties.title);
    hasher.combine(properties.description);
    hasher.combine(properties.help);
    hasher.combine(properties.value);
    hasher.combine(properties.placeholder);
    hasher.combine(properties.label);
    hasher.combine(properties.roleDesc);
    hasher.combine(properties.isEnabled);
    return hasher.finalize();
}

std::size_t hashValue(const Element& element)
{
    Hasher hasher;
    hasher.combine(element.key);
    hasher.combine(element.properties);
    hasher.combine(element.frameInWindow);
    hasher.combine(element.children.has_value());
    if (element.children) {
        hasher.combine(element.children->size());
        for (const Element& child : *element.children)
            hasher.combine(child);
    }
    hasher.combine(element.isOffscreen);
    hasher.combine(element.timestamp);
    return hasher.finalize();
}

std::size_t hashValue(const Window& window)
{
    Hasher hasher;
    hasher.combine(window.key);
    hasher.combine(window.documentUri);
    hasher.combine(window.title);
    hasher.combine(window.frameInScreen);
    hasher.combine(window.timestamp);
    return hasher.finalize();
}

std::size_t hashValue(const Application& application)
{
    Hasher hasher;
    hasher.combine(application.key);
    hasher.combine(application.bundleId);
    hasher.combine(application.name);
    hasher.combine(application.timestamp);
    return hasher.finalize();
}

} // namespace vx::UIModel
