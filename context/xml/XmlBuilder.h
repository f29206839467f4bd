#pragma once

#include "context/xml/XmlModel.h"

#include <QList>
#include <functional>
#include <optional>

namespace vx::xml {

// Collects the children of an element statement by statement. A node contributes itself, an
// optional node itself or nothing; a loop contributes one fragment holding what its
// iterations contributed, a condition one fragment (empty when the condition does not hold).
class Builder {
public:
    Builder& add(const Node& node);
    template <typename Node>
    Builder& add(const std::optional<Node>& node)
    {
        if (node)
            add(Node(*node));
        return *this;
    }

    template <typename Range, typename Body>
    Builder& forEach(const Range& items, Body body)
    {
        Builder inner;
        for (const auto& item : items)
            body(inner, item);
        nodes_.push_back(DocumentFragment(inner.nodes_));
        return *this;
    }

    Builder& when(bool condition, const std::function<void(Builder&)>& body);

    const QList<Node>& nodes() const { return nodes_; }

private:
    QList<Node> nodes_;
};

} // namespace vx::xml
