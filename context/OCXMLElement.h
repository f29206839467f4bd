#pragma once

#include "context/OCXMLContainer.h"
#include "context/OCXMLNode.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vx {

class OCXMLBuilder;

// Attributes in the order they are given; each key once.
using OCXMLAttributes = QList<std::pair<QString, QString>>;

// An element: its name as given, its normalized name (the tag that is written), its
// attributes under normalized keys, and its children.
class OCXMLElement final : public OCXMLContainer {
public:
    OCXMLElement(QString name, OCXMLAttributes attributes = {}, QList<OCXMLNode> childNodes = {});
    // The children come from a builder block, run once here.
    OCXMLElement(QString name, OCXMLAttributes attributes, const std::function<void(OCXMLBuilder&)>& block);

    const QString& name() const { return name_; }
    const QString& normalizedName() const { return normalizedName_; }
    const OCXMLAttributes& attributes() const { return attributes_; }
    QList<OCXMLNode> childNodes() const override { return childNodes_; }
    OCXMLNode node() const override { return OCXMLNode(*this); }

    // The value under the normalized form of `name`.
    std::optional<QString> attributeValue(const QString& name) const;

    QString xmlString() const;
    // Every element on a line of its own, indented by its depth; the compact text when that
    // text is not well-formed XML.
    QString prettyXMLString() const;

    // "text field" -> "textField", "AXGroup" -> "aXGroup", "pop-up button" -> "popUpButton":
    // split at every character that is not a letter, mark or digit, lower-case the first
    // character of the first piece, upper-case the first character of every later one.
    static QString normalizedElementName(const QString& name);
    // Every key normalized; of two keys with the same normalized form the later one's value
    // wins.
    static OCXMLAttributes normalizedAttributes(const OCXMLAttributes& attributes);

private:
    QString name_;
    QList<OCXMLNode> childNodes_;
    OCXMLAttributes attributes_;
    QString normalizedName_;
};

} // namespace vx
