#pragma once

#include "context/OCXMLNode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

class OCXMLElement;

// A node with children, and the lookups over them.
class OCXMLContainer {
public:
    virtual ~OCXMLContainer() = default;

    virtual QList<OCXMLNode> childNodes() const = 0;
    // This container as a node.
    virtual OCXMLNode node() const = 0;

    // The children that are elements; fragments among them are not looked into.
    QList<OCXMLElement> childElements() const;
    // The child elements in order, then each child's own descendants by the same rule.
    QList<OCXMLElement> descendantElements() const;
    QList<OCXMLElement> childElementsNamed(const QString& name) const;
    QList<OCXMLElement> descendantElementsNamed(const QString& name) const;
    std::optional<OCXMLElement> firstChildElementNamed(const QString& name) const;
    // The values of the attribute on the descendants that have it, in descendant order.
    QStringList descendantAttributeValues(const QString& name) const;

    // A path of "/name", "//name", "/@name" and "//@name" steps. Throws OCXMLQueryError for
    // a step that begins with neither "/" nor "//".
    QList<OCXMLNode> query(const QString& path) const;
    QList<OCXMLElement> queryElements(const QString& path) const;
    QStringList queryTexts(const QString& path) const;

protected:
    OCXMLContainer() = default;
    OCXMLContainer(const OCXMLContainer&) = default;
    OCXMLContainer& operator=(const OCXMLContainer&) = default;
};

} // namespace vx
