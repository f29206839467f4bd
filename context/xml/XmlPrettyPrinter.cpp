#include "context/xml/XmlPrettyPrinter.h"

#include "context/xml/XmlModel.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace vx {
namespace {

QString fromXml(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

QString qualifiedName(const xmlNode* node)
{
    const QString local = fromXml(node->name);
    if (node->ns && node->ns->prefix)
        return fromXml(node->ns->prefix) + u':' + local;
    return local;
}

QString openingTag(const xmlNode* element)
{
    QString tag = u'<' + qualifiedName(element);
    for (const xmlNs* ns = element->nsDef; ns; ns = ns->next) {
        tag += ns->prefix ? QStringLiteral(" xmlns:") + fromXml(ns->prefix) : QStringLiteral(" xmlns");
        tag += QStringLiteral("=\"") + xml::escapedText(fromXml(ns->href)) + u'"';
    }
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        QString name = fromXml(attribute->name);
        if (attribute->ns && attribute->ns->prefix)
            name = fromXml(attribute->ns->prefix) + u':' + name;
        xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
        tag += u' ' + xml::escapedText(name) + QStringLiteral("=\"") + xml::escapedText(fromXml(value)) + u'"';
        xmlFree(value);
    }
    return tag;
}

// The node written on one line, children included.
QString inlineForm(const xmlNode* node)
{
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        return xml::escapedText(fromXml(node->content));
    if (node->type != XML_ELEMENT_NODE)
        return QString();
    QString children;
    for (const xmlNode* child = node->children; child; child = child->next)
        children += inlineForm(child);
    const QString tag = openingTag(node);
    if (children.isEmpty())
        return tag + QStringLiteral("/>");
    return tag + u'>' + children + QStringLiteral("</") + qualifiedName(node) + u'>';
}

void write(const xmlNode* element, int depth, QString& out)
{
    const QString indent(depth * 2, u' ');
    bool holdsText = false;
    bool holdsElements = false;
    for (const xmlNode* child = element->children; child; child = child->next) {
        holdsText |= child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE;
        holdsElements |= child->type == XML_ELEMENT_NODE;
    }
    if (holdsText || !holdsElements) {
        out += indent + inlineForm(element);
        return;
    }
    out += indent + openingTag(element) + u'>';
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        out += u'\n';
        write(child, depth + 1, out);
    }
    out += u'\n' + indent + QStringLiteral("</") + qualifiedName(element) + u'>';
}

} // namespace

std::optional<QString> xml::prettyPrinted(const QString& xml)
{
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    Q_UNUSED(initialised);

    const QByteArray bytes = xml.toUtf8();
    // No network, no document type, no entity substitution, no messages on standard error.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "utf-8", options), &xmlFreeDoc);
    if (!document)
        return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root)
        return std::nullopt;
    QString out;
    write(root, 0, out);
    return out;
}

} // namespace vx
