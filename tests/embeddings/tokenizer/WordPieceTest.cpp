// WordPiece with BERT's normalizer and pre-tokenizer, on a small vocabulary written here.
#include "embeddings/tokenizer/Tokenizer.h"
#include "core/json/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

using WordPieceIds = std::vector<Tokenizer::TokenId>;

enum : Tokenizer::TokenId {
    PAD = 0,
    UNK,
    CLS,
    SEP,
    MASK,
    THE,
    HELLO,
    WORLD,
    UN,
    AFF,
    ABLE,
    CAFE,
    NAIVE,
    RESUME,
    COMMA,
    BANG,
    DOT,
    ZHONG,
    WEN,
    PLAYS,
    PLAY,
    S,
    DOLLAR,
    EQUALS,
    UNDERSCORE,
    QUOTE,
    DASH,
    UBER,
};

Json vocabulary()
{
    return Json::parse(R"({
        "[PAD]": 0, "[UNK]": 1, "[CLS]": 2, "[SEP]": 3, "[MASK]": 4,
        "the": 5, "hello": 6, "world": 7, "un": 8, "##aff": 9, "##able": 10, "cafe": 11, "naive": 12,
        "resume": 13, ",": 14, "!": 15, ".": 16, "中": 17, "文": 18, "plays": 19, "play": 20, "##s": 21,
        "$": 22, "=": 23, "_": 24, "\"": 25, "-": 26, "über": 27
    })");
}

Json addedTokens()
{
    Json tokens = Json::array();
    for (const auto& [content, id] : {std::pair{"[PAD]", 0}, {"[UNK]", 1}, {"[CLS]", 2}, {"[SEP]", 3}, {"[MASK]", 4}})
        tokens.push_back({{"id", id},
                          {"content", content},
                          {"single_word", false},
                          {"lstrip", false},
                          {"rstrip", false},
                          {"normalized", false},
                          {"special", true}});
    return tokens;
}

// A tokenizer.json as BERT checkpoints ship it; `normalizer` and the model's word limit vary.
Json bertTokenizerData(Json normalizer, int maxCharacters = 100)
{
    Json data;
    data["version"] = "1.0";
    data["truncation"] = {{"direction", "Right"}, {"max_length", 512}, {"strategy", "LongestFirst"}, {"stride", 0}};
    data["padding"] = nullptr;
    data["added_tokens"] = addedTokens();
    data["normalizer"] = std::move(normalizer);
    data["pre_tokenizer"] = {{"type", "BertPreTokenizer"}};
    data["post_processor"] = Json::parse(R"({
        "type": "TemplateProcessing",
        "single": [{"SpecialToken": {"id": "[CLS]", "type_id": 0}}, {"Sequence": {"id": "A", "type_id": 0}},
                   {"SpecialToken": {"id": "[SEP]", "type_id": 0}}],
        "pair": [],
        "special_tokens": {"[CLS]": {"id": "[CLS]", "ids": [2], "tokens": ["[CLS]"]},
                           "[SEP]": {"id": "[SEP]", "ids": [3], "tokens": ["[SEP]"]}}
    })");
    data["decoder"] = {{"type", "WordPiece"}, {"prefix", "##"}, {"cleanup", true}};
    data["model"] = {{"type", "WordPiece"},
                     {"unk_token", "[UNK]"},
                     {"continuing_subword_prefix", "##"},
                     {"max_input_chars_per_word", maxCharacters},
                     {"vocab", vocabulary()}};
    return data;
}

Json bertNormalizer(Json lowercase = true, Json stripAccents = nullptr)
{
    return {{"type", "BertNormalizer"},
            {"clean_text", true},
            {"handle_chinese_chars", true},
            {"strip_accents", std::move(stripAccents)},
            {"lowercase", std::move(lowercase)}};
}

// BERT configurations name the special tokens but no end-of-sequence token.
Json bertConfiguration()
{
    return Json::parse(R"({"do_lower_case": true, "unk_token": "[UNK]", "sep_token": "[SEP]", "pad_token": "[PAD]",
                           "cls_token": "[CLS]", "mask_token": "[MASK]", "tokenizer_class": "BertTokenizer"})");
}

struct Case {
    const char* name;
    const char* text;
    WordPieceIds ids; // without [CLS] and [SEP]
};

TEST(WordPiece, UncasedBertEncodesWordsPiecesAccentsAndUnknowns)
{
    const Tokenizer tokenizer(bertConfiguration(), bertTokenizerData(bertNormalizer()));
    const Case cases[] = {
        {"words and punctuation", "Hello, world!", {HELLO, COMMA, WORLD, BANG}},
        {"continuation pieces", "unaffable", {UN, AFF, ABLE}},
        {"longest first", "plays play", {PLAYS, PLAY}},
        {"accents stripped with lower case", "Café NAÏVE Résumé", {CAFE, NAIVE, RESUME}},
        {"decomposed accents", "Cafe\u0301", {CAFE}},
        {"unknown word", "hellooo", {UNK}},
        {"a word with an unmatched tail is unknown as a whole", "unaffablex", {UNK}},
        {"every punctuation character stands alone", "hello!!.", {HELLO, BANG, BANG, DOT}},
        {"ASCII symbols count as punctuation", "$=_\"-", {DOLLAR, EQUALS, UNDERSCORE, QUOTE, DASH}},
        {"Unicode punctuation splits, unknown", "hello\u2014world\u00bf", {HELLO, UNK, WORLD, UNK}},
        {"CJK ideographs are words of their own", "中文中", {ZHONG, WEN, ZHONG}},
        {"an ideograph outside the vocabulary", "中国", {ZHONG, UNK}},
        {"whitespace of every kind separates", "the\tworld\nhello\u3000the\u00a0world", {THE, WORLD, HELLO, THE, WORLD}},
        {"control and format characters vanish", "hel\x01lo wor\u200bld \ufffd", {HELLO, WORLD}},
        {"special tokens are found in the text", "the [MASK] world[SEP]", {THE, MASK, WORLD, SEP}},
        {"special tokens are case-sensitive", "[mask]", {UNK, UNK, UNK}},
        {"empty", "", {}},
        {"only spaces", "   \n\t ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokenizer.encode(std::string_view(c.text), false), c.ids);
        WordPieceIds framed{CLS};
        framed.insert(framed.end(), c.ids.begin(), c.ids.end());
        framed.push_back(SEP);
        EXPECT_EQ(tokenizer.encode(QString::fromUtf8(c.text)), framed);
    }
    EXPECT_EQ(tokenizer.unknownTokenId(), UNK);
    EXPECT_EQ(tokenizer.eosTokenId(), std::nullopt);
    EXPECT_EQ(tokenizer.tokenId("##able"), ABLE);
    EXPECT_EQ(tokenizer.tokenId("[MASK]"), MASK);
}

TEST(WordPiece, CasedAndAccentOptionsAreTakenFromTheNormalizer)
{
    struct Variant {
        const char* name;
        Json normalizer;
        WordPieceIds ids;
    };
    const Variant variants[] = {
        // Lower case keeps the accents when the file says so.
        {"lower case, accents kept", bertNormalizer(true, false), {UNK, HELLO}},
        // Accents go without lower-casing when asked for.
        {"cased, accents stripped", bertNormalizer(false, true), {UNK, UNK}},
        {"cased", bertNormalizer(false, nullptr), {UNK, UNK}},
        {"a sequence of lower case and accent stripping",
         Json::parse(R"({"type": "Sequence", "normalizers": [{"type": "NFD"}, {"type": "Lowercase"},
                                                              {"type": "StripAccents"}]})"),
         {CAFE, HELLO}},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        const Tokenizer tokenizer(bertConfiguration(), bertTokenizerData(variant.normalizer));
        EXPECT_EQ(tokenizer.encode(std::string_view("Café HELLO"), false), variant.ids);
    }
    const Tokenizer accentsKept(bertConfiguration(), bertTokenizerData(bertNormalizer(true, false)));
    EXPECT_EQ(accentsKept.encode(std::string_view("cafe"), false), WordPieceIds{CAFE});
}

TEST(WordPiece, WordsLongerThanTheLimitAreUnknown)
{
    const Tokenizer tokenizer(bertConfiguration(), bertTokenizerData(bertNormalizer(), 5));
    EXPECT_EQ(tokenizer.encode(std::string_view("hello plays"), false), (WordPieceIds{HELLO, PLAYS}));
    // Six characters, although "play" + "##s" would cover them.
    EXPECT_EQ(tokenizer.encode(std::string_view("playss"), false), WordPieceIds{UNK});
    // The limit counts characters, not bytes.
    const Tokenizer accentsKept(bertConfiguration(), bertTokenizerData(bertNormalizer(true, false), 4));
    EXPECT_EQ(accentsKept.encode(std::string_view("Über"), false), WordPieceIds{UBER});
}

TEST(WordPiece, BertProcessingFramesTheSequence)
{
    Json data = bertTokenizerData(bertNormalizer());
    data["post_processor"] = Json::parse(R"({"type": "BertProcessing", "sep": ["[SEP]", 3], "cls": ["[CLS]", 2]})");
    const Tokenizer tokenizer(bertConfiguration(), data);
    EXPECT_EQ(tokenizer.encode(std::string_view("hello world")), (WordPieceIds{CLS, HELLO, WORLD, SEP}));
    EXPECT_EQ(tokenizer.encode(std::string_view("hello world"), false), (WordPieceIds{HELLO, WORLD}));
}

} // namespace
} // namespace vx
