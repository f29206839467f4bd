#include "documents/chunking/Chunker.h"
#include "documents/text/UnicodeText.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::chunking;

namespace {

QString repeated(QStringView piece, qsizetype times)
{
    return piece.toString().repeated(times);
}

qint64 characters(const QString& text)
{
    return text::characterCount(text);
}

std::vector<ChunkedContents> pages(std::initializer_list<QString> texts)
{
    std::vector<ChunkedContents> candidates;
    qint64 number = 1;
    for (const QString& text : texts)
        candidates.push_back({text, {ChunkIndexType::page, number++}});
    return candidates;
}

} // namespace

TEST(ChunkText, WindowCountsAndTails)
{
    EXPECT_TRUE(chunkText(u"").empty());
    EXPECT_TRUE(chunkText(repeated(u" \n\t", 5000)).empty()) << "every window trims to nothing";

    const QString short3000 = repeated(u"a", 3000);
    auto chunks = chunkText(short3000);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].text, short3000);
    EXPECT_EQ(chunks[0].index.type, ChunkIndexType::chunk);
    EXPECT_EQ(chunks[0].index.value, 0);

    // 3,483 characters: the first window reaches the end unadjusted; the tail window holds
    // the single character at 3,482.
    chunks = chunkText(repeated(u"a", 3482) + u'b');
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(characters(chunks[0].text), 3483);
    EXPECT_EQ(chunks[1].text, u"b");
    EXPECT_EQ(chunks[1].index.value, 1);

    // Exactly 4,096: the tail window repeats the last 614 characters.
    const QString full = repeated(u"a", 3482) + repeated(u"b", 614);
    chunks = chunkText(full);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].text, full);
    EXPECT_EQ(chunks[1].text, repeated(u"b", 614));

    EXPECT_EQ(chunkText(repeated(u"a", 174'100)).size(), 50u);
    EXPECT_EQ(chunkText(repeated(u"a", 174'101)).size(), 51u);
}

TEST(ChunkText, BlankWindowsTakeNoNumber)
{
    // The windows from 3,482 and 6,964 are all spaces; the one from 10,446 holds text again.
    const QString text = repeated(u"a", 3482) + repeated(u" ", 8000) + repeated(u"c", 100);
    const auto chunks = chunkText(text);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].index.value, 1);
    EXPECT_EQ(chunks[1].text, repeated(u"c", 100));
}

TEST(ChunkText, WindowEndsAtASentenceEndWithinALookBackOf100)
{
    struct Case {
        const char* name;
        QString text;
        qint64 firstLength; // characters in the first chunk
    };
    const Case cases[] = {
        {"full stop 30 before the end", repeated(u"a", 4065) + u'.' + repeated(u"a", 2000), 4066},
        {"full stop followed by spaces", repeated(u"a", 4065) + u".   "_qs + repeated(u"a", 2000), 4066},
        {"exclamation mark", repeated(u"a", 4000) + u'!' + repeated(u"a", 2000), 4001},
        {"question mark", repeated(u"a", 4000) + u'?' + repeated(u"a", 2000), 4001},
        {"lone line feed", repeated(u"a", 4000) + u'\n' + repeated(u"a", 2000), 4000},
        {"rightmost terminator wins", repeated(u"a", 4000) + u'.' + repeated(u"a", 50) + u'.' + repeated(u"a", 2000), 4052},
        {"terminator 101 before the end is out of reach", repeated(u"a", 3995) + u'.' + repeated(u"a", 2000), 4096},
        {"terminator at the look-back bound counts", repeated(u"a", 3996) + u'.' + repeated(u"a", 2000), 3997},
        {"no terminator", repeated(u"a", 6000), 4096},
        {"CR LF is one character and no terminator", repeated(u"a", 4000) + u"\r\n"_qs + repeated(u"a", 2000), 4096},
        {"terminator right after the window is not looked at", repeated(u"a", 4096) + u'.' + repeated(u"a", 2000), 4096},
    };
    for (const Case& c : cases) {
        const auto chunks = chunkText(c.text);
        ASSERT_FALSE(chunks.empty()) << c.name;
        EXPECT_EQ(characters(chunks[0].text), c.firstLength) << c.name;
    }
}

TEST(AdjustToSentenceEnd, SkipsWhitespaceAfterTheTerminatorUpTo100Characters)
{
    const QString text = repeated(u"a", 4095) + u'.' + repeated(u" ", 150) + repeated(u"a", 10);
    EXPECT_EQ(adjustToSentenceEnd(text, 4096), 4196) << "whitespace is skipped only up to the look-ahead bound";
    const QString few = repeated(u"a", 4095) + u'.' + repeated(u" ", 3) + repeated(u"a", 10);
    EXPECT_EQ(adjustToSentenceEnd(few, 4096), 4099);
    EXPECT_EQ(adjustToSentenceEnd(u"ab.cd", 4), 3);
    EXPECT_EQ(adjustToSentenceEnd(u"abcd", 4), 4);
    EXPECT_EQ(adjustToSentenceEnd(u".abc", 2, 1), 2) << "the look-back limit is honoured";
    EXPECT_EQ(adjustToSentenceEnd(u".abc", 2, 2), 1);
    EXPECT_EQ(adjustToSentenceEnd(u"ab. cd", 99), 4) << "a position past the end stands for the end";
    EXPECT_EQ(adjustToSentenceEnd(u"ab. cd", 0), 0);
}

TEST(ChunkText, NeverSplitsACharacter)
{
    struct Case {
        const char* name;
        QString unit; // one user-perceived character
    };
    const Case cases[] = {
        {"combining mark", QStringLiteral("e\u0301")},
        {"emoji with skin tone", QString::fromUtf8("\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD")},
        {"family ZWJ sequence",
         QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7")},
        {"flag", QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA")},
        {"Hangul jamo", QStringLiteral("\u1100\u1161\u11A8")},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(characters(c.unit), 1) << c.name;
        const auto chunks = chunkText(repeated(c.unit, 5000));
        ASSERT_EQ(chunks.size(), 2u) << c.name;
        EXPECT_EQ(chunks[0].text, repeated(c.unit, 4096)) << c.name;
        EXPECT_EQ(chunks[1].text, repeated(c.unit, 5000 - 3482)) << c.name;
    }
}

TEST(PageRule, BoundariesOfLengthAndMean)
{
    EXPECT_FALSE(usePageChunks({}));
    EXPECT_TRUE(usePageChunks(pages({repeated(u"a", 200), repeated(u"a", 200)})));
    EXPECT_FALSE(usePageChunks(pages({repeated(u"a", 199), repeated(u"a", 200)}))) << "49 + 50 over 2 is 49";
    EXPECT_TRUE(usePageChunks(pages({repeated(u"a", 8195)})));
    EXPECT_FALSE(usePageChunks(pages({repeated(u"a", 8196)})));
    EXPECT_TRUE(usePageChunks(pages({u"a"_qs}))) << "a single short page stays a page";
    EXPECT_FALSE(usePageChunks(pages({repeated(u"a", 8196), repeated(u"a", 300)})));
    EXPECT_TRUE(usePageChunks(pages({repeated(QStringLiteral("e\u0301"), 8195)}))) << "lengths count characters";
}

TEST(ChunkContent, PagesStayPagesOrAreJoined)
{
    const QString page1 = QStringLiteral("  first page ") + repeated(u"a", 200);
    const QString page2 = repeated(u"b", 200);
    auto chunks = chunkContent(ExtractedPages{{page1, page2}});
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].text, page1) << "page texts are kept as extracted";
    EXPECT_EQ(chunks[0].index.type, ChunkIndexType::page);
    EXPECT_EQ(chunks[0].index.value, 1);
    EXPECT_EQ(chunks[1].index.value, 2);

    chunks = chunkContent(ExtractedPages{{repeated(u"a", 199), repeated(u"b", 200)}});
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].index.type, ChunkIndexType::chunk);
    EXPECT_EQ(chunks[0].index.value, 0);
    EXPECT_EQ(chunks[0].text, repeated(u"a", 199) + u"\n\n"_qs + repeated(u"b", 200));
    EXPECT_EQ(characters(chunks[0].text), 401);

    chunks = chunkContent(ExtractedPages{{repeated(u"a", 8196)}});
    EXPECT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].index.type, ChunkIndexType::chunk);

    EXPECT_TRUE(chunkContent(ExtractedPages{}).empty());
    EXPECT_EQ(chunkContent(ExtractedText{u"hello"_qs}).size(), 1u);
}

TEST(MeaningfulText, HeuristicThresholds)
{
    struct Case {
        const char* name;
        QString text;
        bool expected;
    };
    const Case cases[] = {
        {"ten words and a full stop", u"alpha beta gamma delta epsilon zeta eta theta iota kappa words."_qs, true},
        {"nine words", u"alpha beta gamma delta epsilon zeta eta theta iotakappawords."_qs, false},
        {"no terminator", u"alpha beta gamma delta epsilon zeta eta theta iota kappa words"_qs, false},
        {"question mark", u"alpha beta gamma delta epsilon zeta eta theta iota kappa words?"_qs, true},
        {"line feeds do not split words", u"alpha\nbeta\ngamma\ndelta\nepsilon\nzeta\neta\ntheta\niota\nkappa."_qs, false},
        {"tabs and no-break spaces split words", u"a\tb\tc\td\te\u00A0f\u00A0g h i j."_qs, true},
        {"exactly 0.7 fails", u"a a a a a . . . . !!"_qs, false},
        {"just over 0.7 passes", u"a a a a a a. . . . !!"_qs, true},
        {"mostly symbols", u"## -- ** // ++ == %% $$ @@ ~~ ^^ && ."_qs, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heuristicTextCheck(c.text), c.expected) << c.name;
}

TEST(MeaningfulText, LengthLanguageAndPages)
{
    const QString prose = u"The committee reviewed the annual budget and approved the new library "
                          u"opening hours after a long discussion with the residents."_qs;
    EXPECT_TRUE(dominantLanguage(prose).has_value());
    EXPECT_TRUE(isMeaningfulText(prose));
    EXPECT_TRUE(isMeaningfulText(u"\n\n   "_qs + prose + u"   \n"_qs));

    const QString fortyNine = u"The quick brown fox jumps over the lazy dog again"_qs;
    ASSERT_EQ(characters(fortyNine), 49);
    EXPECT_FALSE(isMeaningfulText(fortyNine));
    EXPECT_FALSE(isMeaningfulText(u"      "_qs + fortyNine + u"\n\n\n\n\n\n"_qs)) << "counted after trimming";

    const QString noise = repeated(u"#%&*@^~|<>{}[]$", 10);
    EXPECT_FALSE(dominantLanguage(noise).has_value());
    EXPECT_FALSE(isMeaningfulText(noise));
    EXPECT_FALSE(isMeaningfulText(u""_qs));

    // No language is recognised in these; the heuristic decides.
    const QString syllables = u"zq xv kw pj fm bn cl dr gt hs zq xv kw pj fm bn cl dr gt hs."_qs;
    ASSERT_FALSE(dominantLanguage(syllables).has_value());
    EXPECT_TRUE(isMeaningfulText(syllables));
    const QString unterminated = u"asdf qwer zxcv uiop hjkl bnm asdf qwer zxcv uiop hjkl bnm asdf"_qs;
    ASSERT_FALSE(dominantLanguage(unterminated).has_value());
    EXPECT_FALSE(isMeaningfulText(unterminated));

    EXPECT_TRUE(isMeaningfulContent(ExtractedPages{{noise, noise, prose}})) << "one page is enough";
    EXPECT_FALSE(isMeaningfulContent(ExtractedPages{{noise, fortyNine}}));
    EXPECT_FALSE(isMeaningfulContent(ExtractedPages{}));
    EXPECT_TRUE(isMeaningfulContent(ExtractedText{prose}));
}
