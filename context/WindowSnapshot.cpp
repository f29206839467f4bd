#include "context/WindowSnapshot.h"

#include "context/ElementXML.h"
#include "context/OCXMLBuilder.h"
#include "context/UIModel/JsonFields.h"

#include <algorithm>

namespace vx {

using namespace UIModel::JsonFields;

OCXMLElement WindowSnapshot::xmlElement() const
{
    OCXMLAttributes attributes;
    auto add = [&](const QString& name, const std::optional<QString>& value) {
        if (value && !value->isEmpty())
            attributes.push_back({name, *value});
    };
    add(QStringLiteral("id"), key);
    add(QStringLiteral("appName"), appName);
    add(QStringLiteral("bundleId"), bundleId);
    add(QStringLiteral("documentUri"), documentUri);
    add(QStringLiteral("title"), title);
    QList<UIModel::Element> roots = elements.value_or(QList<UIModel::Element>());
    std::stable_sort(roots.begin(), roots.end(),
                     [](const UIModel::Element& a, const UIModel::Element& b) { return a.key < b.key; });
    return OCXMLElement(QStringLiteral("window"), attributes, [&](OCXMLBuilder& builder) {
        builder.forEach(roots, [](OCXMLBuilder& inner, const UIModel::Element& root) { inner.add(vx::xmlElement(root)); });
    });
}

bool WindowSnapshot::operator==(const WindowSnapshot& other) const
{
    if (key != other.key || appName != other.appName || bundleId != other.bundleId || documentUri != other.documentUri
        || title != other.title || elements.has_value() != other.elements.has_value())
        return false;
    return !elements || std::equal(elements->cbegin(), elements->cend(), other.elements->cbegin(), other.elements->cend());
}

Json WindowSnapshot::toJSON() const
{
    Json json = Json::object();
    json["key"] = utf8(key);
    auto put = [&](const char* name, const std::optional<QString>& value) {
        if (value)
            json[name] = utf8(*value);
    };
    put("appName", appName);
    put("bundleId", bundleId);
    put("documentUri", documentUri);
    put("title", title);
    if (elements) {
        Json list = Json::array();
        for (const UIModel::Element& element : *elements)
            list.push_back(element.toJSON());
        json["elements"] = std::move(list);
    }
    return json;
}

WindowSnapshot WindowSnapshot::fromJSON(const Json& value)
{
    const Json& json = object(value);
    WindowSnapshot snapshot;
    snapshot.key = requiredString(json, "key");
    snapshot.appName = optionalString(json, "appName");
    snapshot.bundleId = optionalString(json, "bundleId");
    snapshot.documentUri = optionalString(json, "documentUri");
    snapshot.title = optionalString(json, "title");
    if (auto it = json.find("elements"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw UIModel::DecodingError::typeMismatch(QStringLiteral("elements"), QStringLiteral("an array"));
        QList<UIModel::Element> list;
        for (size_t i = 0; i < it->size(); ++i) {
            try {
                list.push_back(UIModel::Element::fromJSON((*it)[i]));
            } catch (const UIModel::DecodingError& error) {
                throw error.prefixed(QStringLiteral("elements.%1").arg(i));
            }
        }
        snapshot.elements = std::move(list);
    }
    return snapshot;
}

} // namespace vx
