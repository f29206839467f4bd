#include "platform/accessibility/linux/AtSpiText.h"

#include "platform/accessibility/linux/AtSpiProtocol.h"

#include <algorithm>

namespace vx {

namespace {

// Bullets that office documents draw with a symbol font (Symbol, Wingdings) arrive as that
// font's code, moved into the private use area: LibreOffice's default bullet is U+F095.
QChar symbolFontBullet(QChar c)
{
    switch (c.unicode()) {
    case 0xF095:
    case 0xF0B7:
        return QChar(0x2022); // •
    case 0xF0A7:
        return QChar(0x25AA); // ▪
    case 0xF0D8:
        return QChar(0x27A2); // ➢
    case 0xF076:
        return QChar(0x2756); // ❖
    case 0xF0FC:
        return QChar(0x2713); // ✓
    default:
        return c;
    }
}

} // namespace

AtSpiText::OffsetUnit AtSpiText::offsetUnit(const QString& text, std::optional<qint64> characterCount, OffsetUnit usual)
{
    const qint64 units = text.size();
    qint64 codePoints = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++codePoints;
    }
    if (!characterCount || codePoints == units)
        return usual;
    if (*characterCount == units)
        return OffsetUnit::Utf16;
    if (*characterCount == codePoints)
        return OffsetUnit::CodePoints;
    return usual;
}

AtSpiText::ElementText::ElementText(QString raw, OffsetUnit unit, bool dropPlaceholders, const QStringList& inlineTexts)
    : raw_(std::move(raw))
    , unit_(unit)
{
    text_.reserve(raw_.size());
    qsizetype placeholder = 0;
    for (qsizetype i = 0; i < raw_.size(); ++i) {
        const QChar c = raw_.at(i);
        const bool padding =
            c == QChar(0xFEFF) && i >= 2 && raw_.at(i - 1).isLowSurrogate() && raw_.at(i - 2).isHighSurrogate();
        if (dropPlaceholders && c == QChar(kPlaceholder)) {
            const QString replacement = inlineTexts.value(placeholder++);
            removed_.push_back(i);
            if (!replacement.isEmpty()) {
                inserted_.push_back({i, replacement.size()});
                text_.append(replacement);
            }
            continue;
        }
        if (padding) {
            removed_.push_back(i);
            continue;
        }
        text_.append(symbolFontBullet(c));
    }
}

qint64 AtSpiText::ElementText::rawIndex(qint64 offset) const
{
    if (unit_ == OffsetUnit::Utf16)
        return qBound<qint64>(0, offset, raw_.size());
    return AtSpiProtocol::utf16Offset(raw_, qMax<qint64>(0, offset));
}

qint64 AtSpiText::ElementText::index(qint64 offset) const
{
    const qint64 at = rawIndex(offset);
    const qint64 before = std::lower_bound(removed_.cbegin(), removed_.cend(), at) - removed_.cbegin();
    qint64 added = 0;
    for (const auto& [place, length] : inserted_) {
        if (place >= at)
            break;
        added += length;
    }
    return at - before + added;
}

} // namespace vx
