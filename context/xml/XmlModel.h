#pragma once

// The XML document model in which on-screen context is written for the language model:
// immutable nodes (text, element, fragment, document) held as values, with lookups and path
// queries, and the escaping of text.

#include "core/runtime/Error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vx::xml {

class Document;
class DocumentFragment;
class Element;

// Any node of the XML model, held as a value: a text, an element, a fragment or a document.
// Immutable; copies share their content.
class Node {
public:
    enum class Kind { text, element, fragment, document };

    Node(QString text);
    Node(const char* text);
    Node(const Element& element);
    Node(const DocumentFragment& fragment);
    Node(const Document& document);

    Kind kind() const;
    // The node of that kind, or nullptr.
    const QString* text() const;
    const Element* element() const;
    const DocumentFragment* fragment() const;
    const Document* document() const;

    // The compact XML text.
    QString xmlString() const;
    // The children of a container; empty for a text.
    QList<Node> childNodes() const;
    bool isContainer() const { return kind() != Kind::text; }
    // A text's own string; a container's text children joined (texts inside child elements
    // and fragments are not included).
    QString textContent() const;

private:
    struct Storage;
    std::shared_ptr<const Storage> storage_;
};

// The text with "&", "<", ">", '"', "'" and line feeds replaced by their references, in that
// order. Not idempotent: an "&" that begins a reference is escaped again.
QString escapedText(const QString& text);


class Element;

// A node with children, and the lookups over them.
class Container {
public:
    virtual ~Container() = default;

    virtual QList<Node> childNodes() const = 0;
    // This container as a node.
    virtual Node node() const = 0;

    // The children that are elements; fragments among them are not looked into.
    QList<Element> childElements() const;
    // The child elements in order, then each child's own descendants by the same rule.
    QList<Element> descendantElements() const;
    QList<Element> childElementsNamed(const QString& name) const;
    QList<Element> descendantElementsNamed(const QString& name) const;
    std::optional<Element> firstChildElementNamed(const QString& name) const;
    // The values of the attribute on the descendants that have it, in descendant order.
    QStringList descendantAttributeValues(const QString& name) const;

    // A path of "/name", "//name", "/@name" and "//@name" steps. Throws QueryError for
    // a step that begins with neither "/" nor "//".
    QList<Node> query(const QString& path) const;
    QList<Element> queryElements(const QString& path) const;
    QStringList queryTexts(const QString& path) const;

protected:
    Container() = default;
    Container(const Container&) = default;
    Container& operator=(const Container&) = default;
};


class Builder;

// Attributes in the order they are given; each key once.
using Attributes = QList<std::pair<QString, QString>>;

// An element: its name as given, its normalized name (the tag that is written), its
// attributes under normalized keys, and its children.
class Element final : public Container {
public:
    Element(QString name, Attributes attributes = {}, QList<Node> childNodes = {});
    // The children come from a builder block, run once here.
    Element(QString name, Attributes attributes, const std::function<void(Builder&)>& block);

    const QString& name() const { return name_; }
    const QString& normalizedName() const { return normalizedName_; }
    const Attributes& attributes() const { return attributes_; }
    QList<Node> childNodes() const override { return childNodes_; }
    Node node() const override { return Node(*this); }

    // The value under the normalized form of `name`.
    std::optional<QString> attributeValue(const QString& name) const;

    QString xmlString() const;
    // Every element on a line of its own, indented by its depth; the compact text when that
    // text is not well-formed XML.
    QString prettyXmlString() const;

    // "text field" -> "textField", "AXGroup" -> "aXGroup", "pop-up button" -> "popUpButton":
    // split at every character that is not a letter, mark or digit, lower-case the first
    // character of the first piece, upper-case the first character of every later one.
    static QString normalizedElementName(const QString& name);
    // Every key normalized; of two keys with the same normalized form the later one's value
    // wins.
    static Attributes normalizedAttributes(const Attributes& attributes);

private:
    QString name_;
    QList<Node> childNodes_;
    Attributes attributes_;
    QString normalizedName_;
};


// A group of nodes written as its children alone.
class DocumentFragment final : public Container {
public:
    explicit DocumentFragment(QList<Node> childNodes = {}) : childNodes_(std::move(childNodes)) {}

    QList<Node> childNodes() const override { return childNodes_; }
    Node node() const override { return Node(*this); }
    QString xmlString() const;

private:
    QList<Node> childNodes_;
};


// A document: the XML declaration and one root element.
class Document final : public Container {
public:
    explicit Document(Element documentElement) : documentElement_(std::move(documentElement)) {}

    const Element& documentElement() const { return documentElement_; }
    QList<Node> childNodes() const override { return {Node(documentElement_)}; }
    Node node() const override { return Node(*this); }

    QString xmlString() const;
    // The pretty form of the root element, without the declaration; the compact text
    // (declaration included) when it is not well-formed.
    QString prettyXmlString() const;

private:
    Element documentElement_;
};


// A path query with a step that is neither "/" nor "//": a defect of the program, whose
// query paths are constants.
class QueryError : public Error {
public:
    explicit QueryError(const QString& path) : Error(QStringLiteral("Unrecognized XPath syntax: ") + path) {}
};

} // namespace vx::xml
