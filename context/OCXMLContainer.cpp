#include "context/OCXMLContainer.h"

#include "context/OCXMLDocument.h"
#include "context/OCXMLDocumentFragment.h"
#include "context/OCXMLElement.h"
#include "context/OCXMLQueryError.h"

namespace vx {
namespace {

// The elements whose name matches `name` as names are compared (normalized), in order.
QList<OCXMLElement> named(const QList<OCXMLElement>& elements, const QString& name)
{
    const QString wanted = OCXMLElement::normalizedElementName(name);
    QList<OCXMLElement> matching;
    for (const OCXMLElement& element : elements)
        if (element.normalizedName() == wanted)
            matching.push_back(element);
    return matching;
}

} // namespace

QList<OCXMLElement> OCXMLContainer::childElements() const
{
    QList<OCXMLElement> elements;
    for (const OCXMLNode& child : childNodes())
        if (const OCXMLElement* element = child.element())
            elements.push_back(*element);
    return elements;
}

QList<OCXMLElement> OCXMLContainer::descendantElements() const
{
    const QList<OCXMLElement> children = childElements();
    QList<OCXMLElement> elements = children;
    for (const OCXMLElement& child : children)
        elements += child.descendantElements();
    return elements;
}

QList<OCXMLElement> OCXMLContainer::childElementsNamed(const QString& name) const
{
    return named(childElements(), name);
}

QList<OCXMLElement> OCXMLContainer::descendantElementsNamed(const QString& name) const
{
    return named(descendantElements(), name);
}

std::optional<OCXMLElement> OCXMLContainer::firstChildElementNamed(const QString& name) const
{
    const QList<OCXMLElement> elements = childElementsNamed(name);
    if (elements.isEmpty())
        return std::nullopt;
    return elements.first();
}

QStringList OCXMLContainer::descendantAttributeValues(const QString& name) const
{
    QStringList values;
    for (const OCXMLElement& element : descendantElements())
        if (auto value = element.attributeValue(name))
            values.push_back(*value);
    return values;
}

QList<OCXMLNode> OCXMLContainer::query(const QString& path) const
{
    QList<OCXMLNode> working{node()};
    qsizetype at = 0;
    while (true) {
        while (at < path.size() && path.at(at).isSpace())
            ++at;
        if (at >= path.size())
            break;
        bool descendant = false;
        if (path.mid(at, 2) == u"//") {
            descendant = true;
            at += 2;
        } else if (path.at(at) == u'/') {
            at += 1;
        } else {
            throw OCXMLQueryError(path);
        }
        bool attribute = false;
        if (at < path.size() && path.at(at) == u'@') {
            attribute = true;
            ++at;
        }
        qsizetype end = path.indexOf(u'/', at);
        if (end < 0)
            end = path.size();
        const QString name = path.mid(at, end - at);
        at = end;
        if (name.isEmpty()) {
            working.clear();
            continue;
        }

        QList<OCXMLNode> next;
        for (const OCXMLNode& item : std::as_const(working)) {
            if (attribute && !descendant) {
                if (const OCXMLElement* element = item.element())
                    if (auto value = element->attributeValue(name))
                        next.push_back(OCXMLNode(*value));
                continue;
            }
            // The remaining steps look into containers; texts contribute nothing.
            const OCXMLContainer* container = item.element()    ? static_cast<const OCXMLContainer*>(item.element())
                                              : item.fragment() ? static_cast<const OCXMLContainer*>(item.fragment())
                                              : item.document() ? static_cast<const OCXMLContainer*>(item.document())
                                                                : nullptr;
            if (!container)
                continue;
            if (attribute) {
                for (const QString& value : container->descendantAttributeValues(name))
                    next.push_back(OCXMLNode(value));
            } else {
                const QList<OCXMLElement> found
                    = descendant ? container->descendantElementsNamed(name) : container->childElementsNamed(name);
                for (const OCXMLElement& element : found)
                    next.push_back(OCXMLNode(element));
            }
        }
        working = std::move(next);
    }
    return working;
}

QList<OCXMLElement> OCXMLContainer::queryElements(const QString& path) const
{
    QList<OCXMLElement> elements;
    for (const OCXMLNode& item : query(path))
        if (const OCXMLElement* element = item.element())
            elements.push_back(*element);
    return elements;
}

QStringList OCXMLContainer::queryTexts(const QString& path) const
{
    QStringList texts;
    for (const OCXMLNode& item : query(path))
        texts.push_back(item.textContent());
    return texts;
}

} // namespace vx
