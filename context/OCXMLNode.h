#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace vx {

class OCXMLDocument;
class OCXMLDocumentFragment;
class OCXMLElement;

// Any node of the XML model, held as a value: a text, an element, a fragment or a document.
// Immutable; copies share their content.
class OCXMLNode {
public:
    enum class Kind { text, element, fragment, document };

    OCXMLNode(QString text);
    OCXMLNode(const char* text);
    OCXMLNode(const OCXMLElement& element);
    OCXMLNode(const OCXMLDocumentFragment& fragment);
    OCXMLNode(const OCXMLDocument& document);

    Kind kind() const;
    // The node of that kind, or nullptr.
    const QString* text() const;
    const OCXMLElement* element() const;
    const OCXMLDocumentFragment* fragment() const;
    const OCXMLDocument* document() const;

    // The compact XML text.
    QString xmlString() const;
    // The children of a container; empty for a text.
    QList<OCXMLNode> childNodes() const;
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
QString escapedXMLText(const QString& text);

} // namespace vx
