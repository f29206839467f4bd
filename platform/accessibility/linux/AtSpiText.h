#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The text of an element as toolkits send it over AT-SPI, and as the model keeps it.
namespace vx::AtSpiText {

// Where a text holds an embedded child (a link, a paragraph of a document): the object
// replacement character.
inline constexpr char16_t kPlaceholder = u'\uFFFC';

// What an element's text offsets count. GTK and browsers count characters (code points),
// Qt and LibreOffice UTF-16 units.
enum class OffsetUnit { CodePoints, Utf16 };

// How the element counts, from evidence: its reported character count against its text's
// length in code points and in UTF-16 units. Only a text with characters above U+FFFF tells
// the two apart; otherwise, or when the count matches neither, the toolkit's usual unit.
OffsetUnit offsetUnit(const QString& text, std::optional<qint64> characterCount, OffsetUnit usual);

// An element's text as the model keeps it: without the U+FEFF that Firefox puts after each
// character above U+FFFF (so its offsets count like UTF-16), with a symbol font's bullets
// (private use characters) as the bullets they draw, and, when asked (what a page's element
// reads, a page's editable area), without the placeholders of embedded children, which are
// elements of their own. Maps the element's offsets onto it.
class ElementText {
public:
    // `inlineTexts`, when given, holds for each placeholder in order the text of the inline
    // child it stands for (emphasis, code, a subscript), which then stands in its place; a null
    // text drops that placeholder.
    ElementText(QString raw, OffsetUnit unit, bool dropPlaceholders, const QStringList& inlineTexts = {});

    // The text as the model keeps it.
    const QString& text() const { return text_; }
    // The text as the element sent it.
    const QString& raw() const { return raw_; }
    // An offset of the element, as a UTF-16 index into raw(), clamped to its end.
    qint64 rawIndex(qint64 offset) const;
    // An offset of the element, as a UTF-16 index into text().
    qint64 index(qint64 offset) const;

private:
    QString raw_;
    QString text_;
    OffsetUnit unit_;
    QList<qint64> removed_;                     // raw() indices left out of text(), ascending
    QList<std::pair<qint64, qint64>> inserted_; // raw() index of a placeholder, text put in its place (length), ascending
};

} // namespace vx::AtSpiText
