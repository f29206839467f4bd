#include "context/screen/WindowSnapshot.h"

#include "context/xml/ElementXml.h"
#include "context/xml/XmlBuilder.h"
#include "core/json/JsonCoding.h"

#include <algorithm>

namespace vx {

xml::Element WindowSnapshot::xmlElement() const
{
    xml::Attributes attributes;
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
    return xml::Element(QStringLiteral("window"), attributes, [&](xml::Builder& builder) {
        builder.forEach(roots, [](xml::Builder& inner, const UIModel::Element& root) { inner.add(vx::xmlElement(root)); });
    });
}

bool WindowSnapshot::operator==(const WindowSnapshot& other) const
{
    if (key != other.key || appName != other.appName || bundleId != other.bundleId || documentUri != other.documentUri
        || title != other.title || elements.has_value() != other.elements.has_value())
        return false;
    return !elements || std::equal(elements->cbegin(), elements->cend(), other.elements->cbegin(), other.elements->cend());
}

Json WindowSnapshot::toJson() const
{
    Json object = Json::object();
    json::encodeMember(object, "key", key);
    json::encodeMember(object, "appName", appName);
    json::encodeMember(object, "bundleId", bundleId);
    json::encodeMember(object, "documentUri", documentUri);
    json::encodeMember(object, "title", title);
    json::encodeMember(object, "elements", elements);
    return object;
}

WindowSnapshot WindowSnapshot::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    WindowSnapshot snapshot;
    snapshot.key = object.required<QString>("key");
    snapshot.appName = object.optional<QString>("appName");
    snapshot.bundleId = object.optional<QString>("bundleId");
    snapshot.documentUri = object.optional<QString>("documentUri");
    snapshot.title = object.optional<QString>("title");
    snapshot.elements = object.optional<QList<UIModel::Element>>("elements");
    return snapshot;
}

} // namespace vx
