#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

// Text measured the way a reader sees it: user-perceived characters (extended grapheme
// clusters, from ICU), and the Unicode character classes the pipeline tests.
namespace vx::text {

bool isWhiteSpace(char32_t c);      // White_Space, newlines included
bool isHorizontalSpace(char32_t c); // tab or a space separator (Zs), not newlines
bool isAlphabetic(char32_t c);
bool isNumeric(char32_t c); // any numeric type

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut off.
bool isValidUTF8(QByteArrayView bytes);
// The text of well-formed UTF-8 (a leading byte-order mark dropped); nothing otherwise.
std::optional<QString> decodeUTF8(QByteArrayView bytes);

// `text` without leading and trailing White_Space code points.
QStringView trimmed(QStringView text);
inline bool isBlank(QStringView text)
{
    return trimmed(text).isEmpty();
}

// The first code point of a UTF-16 range.
char32_t firstCodePoint(QStringView text);

// The character boundaries of a text, walked forward once. Positions are counted in
// characters; boundary(n) is the UTF-16 offset where character n starts (boundary(count) is
// the text's end). Only boundaries from the last `discardBefore` on are kept, so a long text
// is measured in little memory.
class GraphemeCursor {
public:
    explicit GraphemeCursor(QStringView text);
    ~GraphemeCursor();
    GraphemeCursor(const GraphemeCursor&) = delete;
    GraphemeCursor& operator=(const GraphemeCursor&) = delete;

    // The UTF-16 offset of character `n`, or -1 when the text has fewer than `n` characters.
    qsizetype boundary(qint64 n);
    // The number of characters; walks to the end, after which only the last 4,096 boundaries
    // (at least) are still at hand.
    qint64 count();
    // Whether the text has at least `n` characters.
    bool hasAtLeast(qint64 n) { return boundary(n) >= 0; }
    // The UTF-16 range of character `n` (which must exist).
    QStringView character(qint64 n);
    // Boundaries before character `n` are no longer needed.
    void discardBefore(qint64 n);

private:
    struct Iterator;
    QStringView text_;
    std::unique_ptr<Iterator> iterator_;
    std::vector<qsizetype> boundaries_; // boundaries_[i] is character first_ + i
    qint64 first_ = 0;
    bool reachedEnd_ = false;
};

// The number of characters in `text`.
qint64 characterCount(QStringView text);

} // namespace vx::text
