#include "context/xml/ElementXml.h"

#include "context/xml/XmlBuilder.h"


namespace vx {
namespace {

void addAttribute(xml::Attributes& attributes, const QString& name, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        attributes.push_back({name, *value});
}

} // namespace

xml::Element xmlElement(const UIModel::Element& element)
{
    const UIModel::ElementProperties& properties = element.properties;
    xml::Attributes attributes;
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

    // Children stand in the order their parent gives them: the reading order of a page, with a
    // post inserted on top first, whatever order the application made them known in.
    const QList<UIModel::Element> children = element.children.value_or(QList<UIModel::Element>());
    return xml::Element(properties.roleDesc.value_or(QStringLiteral("element")), attributes, [&](xml::Builder& builder) {
        builder.forEach(children, [](xml::Builder& inner, const UIModel::Element& child) { inner.add(xmlElement(child)); });
    });
}

} // namespace vx
