#include "context/OCXMLBuilder.h"

namespace vx {

OCXMLBuilder& OCXMLBuilder::add(const OCXMLNode& node)
{
    nodes_.push_back(node);
    return *this;
}

OCXMLBuilder& OCXMLBuilder::when(bool condition, const std::function<void(OCXMLBuilder&)>& body)
{
    OCXMLBuilder inner;
    if (condition)
        body(inner);
    nodes_.push_back(OCXMLDocumentFragment(inner.nodes_));
    return *this;
}

} // namespace vx
