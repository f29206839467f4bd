#pragma once

#include "context/OCXMLContainer.h"
#include "context/OCXMLElement.h"

namespace vx {

// A document: the XML declaration and one root element.
class OCXMLDocument final : public OCXMLContainer {
public:
    explicit OCXMLDocument(OCXMLElement documentElement) : documentElement_(std::move(documentElement)) {}

    const OCXMLElement& documentElement() const { return documentElement_; }
    QList<OCXMLNode> childNodes() const override { return {OCXMLNode(documentElement_)}; }
    OCXMLNode node() const override { return OCXMLNode(*this); }

    QString xmlString() const;
    // The pretty form of the root element, without the declaration; the compact text
    // (declaration included) when it is not well-formed.
    QString prettyXMLString() const;

private:
    OCXMLElement documentElement_;
};

} // namespace vx
