#include "context/OCXMLElement.h"

#include "context/OCXMLBuilder.h"
#include "context/XMLPrettyPrinter.h"

#include <QTextBoundaryFinder>

namespace vx {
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

OCXMLElement::OCXMLElement(QString name, OCXMLAttributes attributes, QList<OCXMLNode> childNodes)
    : name_(std::move(name))
    , childNodes_(std::move(childNodes))
    , attributes_(normalizedAttributes(attributes))
    , normalizedName_(normalizedElementName(name_))
{
}

OCXMLElement::OCXMLElement(QString name, OCXMLAttributes attributes, const std::function<void(OCXMLBuilder&)>& block)
    : OCXMLElement(std::move(name), std::move(attributes), [&] {
        OCXMLBuilder builder;
        block(builder);
        return builder.nodes();
    }())
{
}

QString OCXMLElement::normalizedElementName(const QString& name)
{
    if (name.isEmpty())
        return QString();
    QStringList pieces{QString()};
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype width = name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate() ? 2 : 1;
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

OCXMLAttributes OCXMLElement::normalizedAttributes(const OCXMLAttributes& attributes)
{
    OCXMLAttributes normalized;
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

std::optional<QString> OCXMLElement::attributeValue(const QString& name) const
{
    const QString key = normalizedElementName(name);
    for (const auto& [attributeKey, value] : attributes_)
        if (attributeKey == key)
            return value;
    return std::nullopt;
}

QString OCXMLElement::xmlString() const
{
    QString text = u'<' + normalizedName_;
    if (!attributes_.isEmpty()) {
        QStringList written;
        for (const auto& [key, value] : attributes_)
            written.push_back(escapedXMLText(key) + QStringLiteral("=\"") + escapedXMLText(value) + u'"');
        text += u' ' + written.join(u' ');
    }
    QString children;
    for (const OCXMLNode& child : childNodes_)
        children += child.xmlString();
    if (children.isEmpty())
        return text + QStringLiteral("/>");
    return text + u'>' + children + QStringLiteral("</") + normalizedName_ + u'>';
}

QString OCXMLElement::prettyXMLString() const
{
    const QString compact = xmlString();
    return XMLPrettyPrinter::pretty(compact).value_or(compact);
}

} // namespace vx
