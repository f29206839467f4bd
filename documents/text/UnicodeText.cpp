#include "documents/text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

namespace vx::text {

bool isWhiteSpace(char32_t c)
{
    return u_isUWhiteSpace(UChar32(c));
}

bool isHorizontalSpace(char32_t c)
{
    return c == U'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

bool isAlphabetic(char32_t c)
{
    return u_isUAlphabetic(UChar32(c));
}

bool isNumeric(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isValidUTF8(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (i + length > size)
            return false;
        if (data[i + 1] < low || data[i + 1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if (data[i + k] < 0x80 || data[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

std::optional<QString> decodeUTF8(QByteArrayView bytes)
{
    if (!isValidUTF8(bytes))
        return std::nullopt;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return QString::fromUtf8(bytes);
}

char32_t firstCodePoint(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const char16_t first = text.utf16()[0];
    if (QChar::isHighSurrogate(first) && text.size() > 1 && QChar::isLowSurrogate(text.utf16()[1]))
        return QChar::surrogateToUcs4(first, text.utf16()[1]);
    return first;
}

QStringView trimmed(QStringView text)
{
    const char16_t* units = text.utf16();
    qsizetype begin = 0;
    qsizetype end = text.size();
    // White_Space has no characters outside the Basic Multilingual Plane.
    while (begin < end && isWhiteSpace(units[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(units[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

struct GraphemeCursor::Iterator {
    std::unique_ptr<icu::BreakIterator> breaks;
    UText* utext = nullptr;

    ~Iterator() { utext_close(utext); }
};

GraphemeCursor::GraphemeCursor(QStringView text) : text_(text), iterator_(std::make_unique<Iterator>())
{
    UErrorCode status = U_ZERO_ERROR;
    iterator_->utext = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    iterator_->breaks.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator_->breaks)
        qFatal("ICU character break iterator unavailable: %s", u_errorName(status));
    iterator_->breaks->setText(iterator_->utext, status);
    boundaries_.push_back(0);
    if (text.isEmpty())
        reachedEnd_ = true;
}

GraphemeCursor::~GraphemeCursor() = default;

qsizetype GraphemeCursor::boundary(qint64 n)
{
    Q_ASSERT(n >= first_);
    while (first_ + qint64(boundaries_.size()) <= n) {
        if (reachedEnd_)
            return -1;
        const int32_t next = iterator_->breaks->next();
        if (next == icu::BreakIterator::DONE) {
            reachedEnd_ = true;
            return -1;
        }
        boundaries_.push_back(next);
        if (next >= text_.size())
            reachedEnd_ = true;
    }
    return boundaries_[size_t(n - first_)];
}

qint64 GraphemeCursor::count()
{
    // Walks on without keeping what it passes, except the last boundary.
    while (!reachedEnd_) {
        const int32_t next = iterator_->breaks->next();
        if (next == icu::BreakIterator::DONE) {
            reachedEnd_ = true;
            break;
        }
        if (boundaries_.size() >= 4096) {
            first_ += qint64(boundaries_.size()) - 1;
            boundaries_.erase(boundaries_.begin(), boundaries_.end() - 1);
        }
        boundaries_.push_back(next);
        if (next >= text_.size())
            reachedEnd_ = true;
    }
    return first_ + qint64(boundaries_.size()) - 1;
}

QStringView GraphemeCursor::character(qint64 n)
{
    const qsizetype start = boundary(n);
    const qsizetype end = boundary(n + 1);
    Q_ASSERT(start >= 0 && end >= 0);
    return text_.sliced(start, end - start);
}

void GraphemeCursor::discardBefore(qint64 n)
{
    if (n <= first_)
        return;
    boundary(n); // keeps at least the boundary of n when it exists
    const size_t drop = std::min(size_t(n - first_), boundaries_.size() - 1);
    boundaries_.erase(boundaries_.begin(), boundaries_.begin() + qsizetype(drop));
    first_ += qint64(drop);
}

qint64 characterCount(QStringView text)
{
    return GraphemeCursor(text).count();
}

} // namespace vx::text
