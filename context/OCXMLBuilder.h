#pragma once

#include "context/OCXMLDocumentFragment.h"
#include "context/OCXMLNode.h"

#include <QList>

#include <functional>
#include <optional>

namespace vx {

// Collects the children of an element statement by statement. A node contributes itself, an
// optional node itself or nothing; a loop contributes one fragment holding what its
// iterations contributed, a condition one fragment (empty when the condition does not hold).
class OCXMLBuilder {
public:
    OCXMLBuilder& add(const OCXMLNode& node);
    template <typename Node>
    OCXMLBuilder& add(const std::optional<Node>& node)
    {
        if (node)
            add(OCXMLNode(*node));
        return *this;
    }

    template <typename Range, typename Body>
    OCXMLBuilder& forEach(const Range& items, Body body)
    {
        OCXMLBuilder inner;
        for (const auto& item : items)
            body(inner, item);
        nodes_.push_back(OCXMLDocumentFragment(inner.nodes_));
        return *this;
    }

    OCXMLBuilder& when(bool condition, const std::function<void(OCXMLBuilder&)>& body);

    const QList<OCXMLNode>& nodes() const { return nodes_; }

private:
    QList<OCXMLNode> nodes_;
};

} // namespace vx
