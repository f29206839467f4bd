#include "context/ElementXML.h"

#include "context/OCXMLBuilder.h"

#include <algorithm>

namespace vx {
namespace {

void addAttribute(OCXMLAttributes& attributes, const QString& name, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        attributes.push_back({name, *value});
}

} // namespace

OCXMLElement xmlElement(const UIModel::Element& element)
{
    const UIModel::ElementProperties& properties = element.properties;
    OCXMLAttributes attributes;
    addAttribute(attributes, QStringLiteral("id"), element.key);
    addAttribute(attributes, QStringLiteral("description"), properties.description);
    addAttribute(attributes, QStringLiteral("help"), properties.help);
    addAttribute(attributes, QStringLiteral("identifier"), properties.identifier);
    addAttribute(attributes, QStringLiteral("label"), properties.label);
    addAttribute(attributes, QStringLiteral("placeholder"), properties.placeholder);
    addAttribute(attributes, QStringLiteral("subrole"), properties.subrole);
    addAttribute(attributes, QStringLiteral("title"), properties.title);
    addAttribute(attributes, QStringLiteral("value"), properties.value);
    if (properties.isEnabled == false)
        attributes.push_back({QStringLiteral("disabled"), QStringLiteral("1")});

    QList<UIModel::Element> children = element.children.value_or(QList<UIModel::Element>());
    std::stable_sort(children.begin(), children.end(),
                     [](const UIModel::Element& a, const UIModel::Element& b) { return a.key < b.key; });
    return OCXMLElement(properties.roleDesc.value_or(QStringLiteral("element")), attributes, [&](OCXMLBuilder& builder) {
        builder.forEach(children, [](OCXMLBuilder& inner, const UIModel::Element& child) { inner.add(xmlElement(child)); });
    });
}

} // namespace vx
