#include "documents/chunking/Chunker.h"

#include "documents/text/UnicodeText.h"

#include <cld2/public/compact_lang_det.h>

namespace vx::chunking {

namespace {

bool isTerminator(QStringView character)
{
    return character.size() == 1
           && (character[0] == u'.' || character[0] == u'!' || character[0] == u'?' || character[0] == u'\n');
}

bool isWhiteSpaceCharacter(QStringView character)
{
    return text::isWhiteSpace(text::firstCodePoint(character));
}

// adjustToSentenceEnd on a cursor that already walks the text.
qint64 adjustedEnd(text::GraphemeCursor& cursor, qint64 end, qint64 lookBack)
{
    const qint64 lowest = std::max<qint64>(0, end - lookBack);
    qint64 highest = end;
    while (highest < end + lookBack && cursor.hasAtLeast(highest + 1))
        ++highest;
    for (qint64 position = end; position > lowest; --position) {
        if (!isTerminator(cursor.character(position - 1)))
            continue;
        qint64 result = position;
        while (result < highest && isWhiteSpaceCharacter(cursor.character(result)))
            ++result;
        return result;
    }
    return end;
}

} // namespace

qint64 adjustToSentenceEnd(QStringView text, qint64 end, qint64 lookBack)
{
    text::GraphemeCursor cursor(text);
    if (end <= 0)
        return 0;
    if (!cursor.hasAtLeast(end)) // a position past the end stands for the end
        end = cursor.count();
    return adjustedEnd(cursor, end, std::max<qint64>(0, lookBack));
}

std::vector<ChunkedContents> chunkText(QStringView text)
{
    std::vector<ChunkedContents> chunks;
    text::GraphemeCursor cursor(text);
    qint64 number = 0;
    for (qint64 start = 0; cursor.hasAtLeast(start + 1); start += windowStep) {
        cursor.discardBefore(start);
        qint64 end = start + windowLength;
        // The window stops short of the text's end: pull it back to a sentence end.
        if (cursor.hasAtLeast(end + 1)) {
            end = adjustedEnd(cursor, end, sentenceLookBack);
        } else {
            end = start + 1;
            while (cursor.hasAtLeast(end + 1))
                ++end;
        }
        const qsizetype from = cursor.boundary(start);
        const qsizetype to = cursor.boundary(end);
        const QStringView window = text::trimmed(text.sliced(from, to - from));
        if (window.isEmpty())
            continue;
        chunks.push_back({window.toString(), {ChunkIndexType::chunk, number++}});
    }
    return chunks;
}

bool usePageChunks(const std::vector<ChunkedContents>& candidates)
{
    if (candidates.empty())
        return false;
    qint64 quarters = 0;
    for (const ChunkedContents& candidate : candidates) {
        const qint64 length = text::characterCount(candidate.text);
        if (length > maxPageLength)
            return false;
        quarters += length / 4;
    }
    if (candidates.size() == 1)
        return true;
    return quarters / qint64(candidates.size()) >= minMeanPageQuarter;
}

std::vector<ChunkedContents> chunkContent(const ExtractedContent& content)
{
    if (const auto* whole = std::get_if<ExtractedText>(&content))
        return chunkText(whole->text);
    const QStringList& pages = std::get<ExtractedPages>(content).pages;
    std::vector<ChunkedContents> candidates;
    candidates.reserve(size_t(pages.size()));
    for (qsizetype i = 0; i < pages.size(); ++i)
        candidates.push_back({pages[i], {ChunkIndexType::page, qint64(i + 1)}});
    if (usePageChunks(candidates))
        return candidates;
    return chunkText(pages.join(QStringLiteral("\n\n")));
}

std::optional<QString> dominantLanguage(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    CLD2::Language top3[3];
    int percent3[3];
    double scores3[3];
    int textBytes = 0;
    bool reliable = false;
    int validPrefix = 0;
    const CLD2::Language language =
        CLD2::ExtDetectLanguageSummaryCheckUTF8(utf8.constData(), int(utf8.size()), true, nullptr, 0, top3, percent3,
                                                scores3, nullptr, &textBytes, &reliable, &validPrefix);
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE)
        return std::nullopt;
    return QString::fromLatin1(CLD2::LanguageCode(language));
}

bool heuristicTextCheck(QStringView text)
{
    text::GraphemeCursor cursor(text);
    bool terminator = false;
    qint64 words = 0;
    bool inWord = false;
    qint64 wordish = 0;
    qint64 length = 0;
    for (; cursor.hasAtLeast(length + 1); ++length) {
        cursor.discardBefore(length);
        const QStringView character = cursor.character(length);
        if (character.size() == 1 && (character[0] == u'.' || character[0] == u'!' || character[0] == u'?'))
            terminator = true;
        const char32_t first = text::firstCodePoint(character);
        const bool single = character.size() == (first > 0xFFFF ? 2 : 1);
        if (single && text::isHorizontalSpace(first)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
        if (text::isAlphabetic(first) || text::isNumeric(first) || text::isWhiteSpace(first))
            ++wordish;
    }
    if (!terminator || words <= 9 || length == 0)
        return false;
    return double(wordish) / double(length) > 0.7;
}

bool isMeaningfulText(QStringView text)
{
    const QStringView body = text::trimmed(text);
    if (!text::GraphemeCursor(body).hasAtLeast(minMeaningfulLength))
        return false;
    if (dominantLanguage(body))
        return true;
    return heuristicTextCheck(body);
}

bool isMeaningfulContent(const ExtractedContent& content)
{
    if (const auto* whole = std::get_if<ExtractedText>(&content))
        return isMeaningfulText(whole->text);
    for (const QString& page : std::get<ExtractedPages>(content).pages) {
        if (isMeaningfulText(page))
            return true;
    }
    return false;
}

} // namespace vx::chunking
