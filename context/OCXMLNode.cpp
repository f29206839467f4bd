#include "context/OCXMLNode.h"

#include "context/OCXMLDocument.h"
#include "context/OCXMLDocumentFragment.h"
#include "context/OCXMLElement.h"

#include <variant>

namespace vx {

struct OCXMLNode::Storage {
    std::variant<QString, OCXMLElement, OCXMLDocumentFragment, OCXMLDocument> value;
};

OCXMLNode::OCXMLNode(QString text) : storage_(std::make_shared<Storage>(Storage{std::move(text)})) {}
OCXMLNode::OCXMLNode(const char* text) : OCXMLNode(QString::fromUtf8(text)) {}
OCXMLNode::OCXMLNode(const OCXMLElement& element) : storage_(std::make_shared<Storage>(Storage{element})) {}
OCXMLNode::OCXMLNode(const OCXMLDocumentFragment& fragment) : storage_(std::make_shared<Storage>(Storage{fragment})) {}
OCXMLNode::OCXMLNode(const OCXMLDocument& document) : storage_(std::make_shared<Storage>(Storage{document})) {}

OCXMLNode::Kind OCXMLNode::kind() const
{
    return Kind(storage_->value.index());
}

const QString* OCXMLNode::text() const
{
    return std::get_if<QString>(&storage_->value);
}

const OCXMLElement* OCXMLNode::element() const
{
    return std::get_if<OCXMLElement>(&storage_->value);
}

const OCXMLDocumentFragment* OCXMLNode::fragment() const
{
    return std::get_if<OCXMLDocumentFragment>(&storage_->value);
}

const OCXMLDocument* OCXMLNode::document() const
{
    return std::get_if<OCXMLDocument>(&storage_->value);
}

QString OCXMLNode::xmlString() const
{
    return std::visit(
        [](const auto& value) -> QString {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
                return escapedXMLText(value);
            else
                return value.xmlString();
        },
        storage_->value);
}

QList<OCXMLNode> OCXMLNode::childNodes() const
{
    return std::visit(
        [](const auto& value) -> QList<OCXMLNode> {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
                return {};
            else
                return value.childNodes();
        },
        storage_->value);
}

QString OCXMLNode::textContent() const
{
    if (const QString* own = text())
        return *own;
    QString joined;
    for (const OCXMLNode& child : childNodes())
        if (const QString* childText = child.text())
            joined += *childText;
    return joined;
}

QString escapedXMLText(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    escaped.replace(u'>', QStringLiteral("&gt;"));
    escaped.replace(u'"', QStringLiteral("&quot;"));
    escaped.replace(u'\'', QStringLiteral("&apos;"));
    escaped.replace(u'\n', QStringLiteral("&#10;"));
    return escaped;
}

} // namespace vx
