#include "context/xml/XmlBuilder.h"


namespace vx::xml {

Builder& Builder::add(const Node& node)
{
    nodes_.push_back(node);
    return *this;
}

Builder& Builder::when(bool condition, const std::function<void(Builder&)>& body)
{
    Builder inner;
    if (condition)
        body(inner);
    nodes_.push_back(DocumentFragment(inner.nodes_));
    return *this;
}

} // namespace vx::xml
