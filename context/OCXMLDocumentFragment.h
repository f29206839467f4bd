#pragma once

#include "context/OCXMLContainer.h"
#include "context/OCXMLNode.h"

#include <QList>

namespace vx {

// A group of nodes written as its children alone.
class OCXMLDocumentFragment final : public OCXMLContainer {
public:
    explicit OCXMLDocumentFragment(QList<OCXMLNode> childNodes = {}) : childNodes_(std::move(childNodes)) {}

    QList<OCXMLNode> childNodes() const override { return childNodes_; }
    OCXMLNode node() const override { return OCXMLNode(*this); }
    QString xmlString() const;

private:
    QList<OCXMLNode> childNodes_;
};

} // namespace vx
