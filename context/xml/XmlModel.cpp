#include "context/xml/XmlModel.h"

#include "context/xml/XmlBuilder.h"
#include "context/xml/XmlPrettyPrinter.h"

#include <QTextBoundaryFinder>
#include <variant>

namespace vx::xml {

struct Node::Storage {
    std::variant<QString, Element, DocumentFragment, Document> value;
};

Node::Node(QString text) : storage_(std::make_shared<Storage>(Storage{std::move(text)})) {}
Node::Node(const char* text) : Node(QString::fromUtf8(text)) {}
Node::Node(const Element& element) : storage_(std::make_shared<Storage>(Storage{element})) {}
Node::Node(const DocumentFragment& fragment) : storage_(std::make_shared<Storage>(Storage{fragment})) {}
Node::Node(const Document& document) : storage_(std::make_shared<Storage>(Storage{document})) {}

Node::Kind Node::kind() const
{
    return Kind(storage_->value.index());
}

const QString* Node::text() const
{
    return std::get_if<QString>(&storage_->value);
}

const Element* Node::element() const
{
    return std::get_if<Element>(&storage_->value);
}

const DocumentFragment* Node::fragment() const
{
    return std::get_if<DocumentFragment>(&storage_->value);
}

const Document* Node::document() const
{
    return std::get_if<Document>(&storage_->value);
}

QString Node::xmlString() const
{
    return std::visit(
        [](const auto& value) -> QString {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
                return escapedText(value);
            else
                return value.xmlString();
        },
        storage_->value);
}

QList<Node> Node::childNodes() const
{
    return std::visit(
        [](const auto& value) -> QList<Node> {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
                return {};
            else
                return value.childNodes();
        },
        storage_->value);
}

QString Node::textContent() const
{
    if (const QString* own = text())
        return *own;
    QString joined;
    for (const Node& child : childNodes())
        if (const QString* childText = child.text())
            joined += *childText;
    return joined;
}

QString escapedText(const QString& text)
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

namespace {

// The elements whose name matches `name` as names are compared (normalized), in order.
QList<Element> named(const QList<Element>& elements, const QString& name)
{
    const QString wanted = Element::normalizedElementName(name);
    QList<Element> matching;
    for (const Element& element : elements)
        if (element.normalizedName() == wanted)
            matching.push_back(element);
    return matching;
}

} // namespace

QList<Element> Container::childElements() const
{
    QList<Element> elements;
    for (const Node& child : childNodes())
        if (const Element* element = child.element())
            elements.push_back(*element);
    return elements;
}

QList<Element> Container::descendantElements() const
{
    const QList<Element> children = childElements();
    QList<Element> elements = children;
    for (const Element& child : children)
        elements += child.descendantElements();
    return elements;
}

QList<Element> Container::childElementsNamed(const QString& name) const
{
    return named(childElements(), name);
}

QList<Element> Container::descendantElementsNamed(const QString& name) const
{
    return named(descendantElements(), name);
}

std::optional<Element> Container::firstChildElementNamed(const QString& name) const
{
    const QList<Element> elements = childElementsNamed(name);
    if (elements.isEmpty())
        return std::nullopt;
    return elements.first();
}

QStringList Container::descendantAttributeValues(const QString& name) const
{
    QStringList values;
    for (const Element& element : descendantElements())
        if (auto value = element.attributeValue(name))
            values.push_back(*value);
    return values;
}

QList<Node> Container::query(const QString& path) const
{
    QList<Node> working{node()};
    qsizetype at = 0;
    while (true) {
        while (at < path.size() && path.at(at).isSpace())
            ++at;
        if (at >= path.size())
            break;
        bool descendant = false;
        if (path.mid(at, 2) == u"//") {
            descendant = true;
            at += 2;
        } else if (path.at(at) == u'/') {
            at += 1;
        } else {
            throw QueryError(path);
        }
        bool attribute = false;
        if (at < path.size() && path.at(at) == u'@') {
            attribute = true;
            ++at;
        }
        qsizetype end = path.indexOf(u'/', at);
        if (end < 0)
            end = path.size();
        const QString name = path.mid(at, end - at);
        at = end;
        if (name.isEmpty()) {
            working.clear();
            continue;
        }

        QList<Node> next;
        for (const Node& item : std::as_const(working)) {
            if (attribute && !descendant) {
                if (const Element* element = item.element())
                    if (auto value = element->attributeValue(name))
                        next.push_back(Node(*value));
                continue;
            }
            // The remaining steps look into containers; texts contribute nothing.
            const Container* container = item.element()    ? static_cast<const Container*>(item.element())
                                         : item.fragment() ? static_cast<const Container*>(item.fragment())
                                         : item.document() ? static_cast<const Container*>(item.document())
                                                           : nullptr;
            if (!container)
                continue;
            if (attribute) {
                for (const QString& value : container->descendantAttributeValues(name))
                    next.push_back(Node(value));
            } else {
                const QList<Element> found =
                    descendant ? container->descendantElementsNamed(name) : container->childElementsNamed(name);
                for (const Element& element : found)
                    next.push_back(Node(element));
            }
        }
        working = std::move(next);
    }
    return working;
}

QList<Element> Container::queryElements(const QString& path) const
{
    QList<Element> elements;
    for (const Node& item : query(path))
        if (const Element* element = item.element())
            elements.push_back(*element);
    return elements;
}

QStringList Container::queryTexts(const QString& path) const
{
    QStringList texts;
    for (const Node& item : query(path))
        texts.push_back(item.textContent());
    return texts;
}

namespace {

bool isAlphanumeric(char32_t codePoint)
{
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

// The piece with its first user-perceived character mapped (full Unicode case mapping).
QString withFirstCharacter(const QString& piece, bool upper)
{
    if (piece.isEmpty())
        return piece;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece);
    qsizetype end = graphemes.toNextBoundary();
    if (end <= 0)
        end = piece.size();
    const QString first = piece.left(end);
    return (upper ? first.toUpper() : first.toLower()) + piece.mid(end);
}

} // namespace

Element::Element(QString name, Attributes attributes, QList<Node> childNodes)
    : name_(std::move(name))
    , childNodes_(std::move(childNodes))
    , attributes_(normalizedAttributes(attributes))
    , normalizedName_(normalizedElementName(name_))
{
}

Element::Element(QString name, Attributes attributes, const std::function<void(Builder&)>& block)
    : Element(std::move(name), std::move(attributes), [&] {
        Builder builder;
        block(builder);
        return builder.nodes();
    }())
{
}

QString Element::normalizedElementName(const QString& name)
{
    if (name.isEmpty())
        return QString();
    QStringList pieces{QString()};
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype width =
            name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate() ? 2 : 1;
        const char32_t codePoint = width == 2 ? QChar::surrogateToUcs4(name.at(i), name.at(i + 1)) : name.at(i).unicode();
        if (isAlphanumeric(codePoint))
            pieces.last() += name.mid(i, width);
        else
            pieces.push_back(QString());
        i += width;
    }
    QString normalized = withFirstCharacter(pieces.first(), false);
    for (qsizetype i = 1; i < pieces.size(); ++i)
        normalized += withFirstCharacter(pieces[i], true);
    return normalized;
}

Attributes Element::normalizedAttributes(const Attributes& attributes)
{
    Attributes normalized;
    for (const auto& [key, value] : attributes) {
        const QString normalizedKey = normalizedElementName(key);
        auto existing = std::find_if(normalized.begin(), normalized.end(),
                                     [&](const auto& entry) { return entry.first == normalizedKey; });
        if (existing != normalized.end())
            existing->second = value;
        else
            normalized.push_back({normalizedKey, value});
    }
    return normalized;
}

std::optional<QString> Element::attributeValue(const QString& name) const
{
    const QString key = normalizedElementName(name);
    for (const auto& [attributeKey, value] : attributes_)
        if (attributeKey == key)
            return value;
    return std::nullopt;
}

QString Element::xmlString() const
{
    QString text = u'<' + normalizedName_;
    if (!attributes_.isEmpty()) {
        QStringList written;
        for (const auto& [key, value] : attributes_)
            written.push_back(escapedText(key) + QStringLiteral("=\"") + escapedText(value) + u'"');
        text += u' ' + written.join(u' ');
    }
    QString children;
    for (const Node& child : childNodes_)
        children += child.xmlString();
    if (children.isEmpty())
        return text + QStringLiteral("/>");
    return text + u'>' + children + QStringLiteral("</") + normalizedName_ + u'>';
}

QString Element::prettyXmlString() const
{
    const QString compact = xmlString();
    return prettyPrinted(compact).value_or(compact);
}


QString DocumentFragment::xmlString() const
{
    QString text;
    for (const Node& child : childNodes_)
        text += child.xmlString();
    return text;
}


QString Document::xmlString() const
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + documentElement_.xmlString();
}

QString Document::prettyXmlString() const
{
    const QString compact = xmlString();
    return prettyPrinted(compact).value_or(compact);
}

} // namespace vx::xml
