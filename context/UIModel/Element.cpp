#include "context/UIModel/Element.h"

#include "context/UIModel/HashCombiner.h"
#include "context/UIModel/JsonFields.h"

namespace vx::UIModel {

Json Element::toJSON() const
{
    Json object = Json::object();
    object["key"] = JsonFields::utf8(key);
    object["properties"] = properties.toJSON();
    if (frameInWindow)
        object["frameInWindow"] = frameInWindow->toJSON();
    if (children) {
        Json list = Json::array();
        for (const Element& child : *children)
            list.push_back(child.toJSON());
        object["children"] = std::move(list);
    }
    object["timestamp"] = timestamp;
    return object;
}

Element Element::fromJSON(const Json& value)
{
    const Json& object = JsonFields::object(value);
    Element element;
    element.key = JsonFields::requiredString(object, "key");
    element.properties = JsonFields::required<ElementProperties>(object, "properties");
    element.frameInWindow = JsonFields::optional<Frame>(object, "frameInWindow");
    if (auto it = object.find("children"); it != object.end() && !it->is_null()) {
        if (!it->is_array())
            throw DecodingError::typeMismatch(QStringLiteral("children"), QStringLiteral("an array"));
        QList<Element> children;
        children.reserve(qsizetype(it->size()));
        for (size_t i = 0; i < it->size(); ++i) {
            try {
                children.push_back(fromJSON((*it)[i]));
            } catch (const DecodingError& error) {
                throw error.prefixed(QStringLiteral("children.%1").arg(i));
            }
        }
        element.children = std::move(children);
    }
    element.timestamp = JsonFields::requiredInteger(object, "timestamp");
    return element;
}

std::size_t hashValue(const Element& element)
{
    HashCombiner hasher;
    hasher.add(element.key);
    hasher.add(hashValue(element.properties));
    hasher.add(element.frameInWindow);
    hasher.add(std::size_t(element.children ? 1 : 0));
    if (element.children) {
        hasher.add(std::size_t(element.children->size()));
        for (const Element& child : *element.children)
            hasher.add(hashValue(child));
    }
    hasher.add(element.timestamp);
    return hasher.result();
}

} // namespace vx::UIModel
