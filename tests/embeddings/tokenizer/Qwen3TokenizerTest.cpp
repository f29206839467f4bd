// The real Qwen3 tokenizer against ids from the reference implementation (see
// fixtures/README.md for how they were made).
#include "TokenizerFixtures.h"

#include "core/json/JsonCoding.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace vx {
namespace {

using test::qwen3Tokenizer;
using Qwen3Ids = std::vector<Tokenizer::TokenId>;

struct ReferenceCase {
    std::string name;
    std::string text;
    Qwen3Ids ids;
};

const std::vector<ReferenceCase>& referenceCases()
{
    static const std::vector<ReferenceCase> cases = [] {
        const Json document =
            json::parse(test::readFixtureFile(test::tokenizerFixturePath(QStringLiteral("qwen3-reference.json"))));
        std::vector<ReferenceCase> result;
        for (const Json& entry : document.at("cases"))
            result.push_back(
                {entry.at("name").get<std::string>(), entry.at("text").get<std::string>(), entry.at("ids").get<Qwen3Ids>()});
        return result;
    }();
    return cases;
}

TEST(Qwen3Tokenizer, EncodesTheReferenceCorpusLikeTheReferenceImplementation)
{
    ASSERT_GE(referenceCases().size(), 30u);
    for (const ReferenceCase& reference : referenceCases()) {
        SCOPED_TRACE(reference.name);
        EXPECT_EQ(qwen3Tokenizer().encode(std::string_view(reference.text)), reference.ids);
        // The QString entry point and the form without special tokens agree: this tokenizer's
        // post-processor adds none.
        EXPECT_EQ(qwen3Tokenizer().encode(QString::fromStdString(reference.text)), reference.ids);
        EXPECT_EQ(qwen3Tokenizer().encode(std::string_view(reference.text), false), reference.ids);
    }
}

TEST(Qwen3Tokenizer, CachedPreTokensAndOverlappingCallsGiveTheSameIds)
{
    std::string corpus;
    Qwen3Ids expected;
    for (const ReferenceCase& reference : referenceCases()) {
        corpus += reference.text;
        corpus += "<|endoftext|>";
        expected.insert(expected.end(), reference.ids.begin(), reference.ids.end());
        expected.push_back(151643);
    }
    // The second pass meets every pre-token in the cache.
    EXPECT_EQ(qwen3Tokenizer().encode(std::string_view(corpus)), expected);
    EXPECT_EQ(qwen3Tokenizer().encode(std::string_view(corpus)), expected);

    std::vector<std::future<Qwen3Ids>> results;
    for (int i = 0; i < 4; ++i) {
        results.push_back(std::async(std::launch::async, [&] {
            Qwen3Ids last;
            for (int round = 0; round < 5; ++round)
                last = qwen3Tokenizer().encode(std::string_view(corpus));
            return last;
        }));
    }
    for (auto& result : results)
        EXPECT_EQ(result.get(), expected);
}

TEST(Qwen3Tokenizer, SpecialTokensComeFromTheConfigurationAndTheFile)
{
    const Tokenizer& tokenizer = qwen3Tokenizer();
    EXPECT_EQ(tokenizer.eosTokenId(), 151645); // "<|im_end|>"
    EXPECT_EQ(tokenizer.bosTokenId(), std::nullopt);
    EXPECT_EQ(tokenizer.unknownTokenId(), std::nullopt);
    EXPECT_EQ(tokenizer.tokenId("<|endoftext|>"), 151643);
    EXPECT_EQ(tokenizer.tokenId("</think>"), 151668);
    EXPECT_EQ(tokenizer.tokenId("Ġthe"), 279); // written in the byte-level alphabet
    EXPECT_EQ(tokenizer.tokenId("the"), 1782);
    EXPECT_EQ(tokenizer.tokenId("no such token"), std::nullopt);
}

// The embedding model's tokenizer differs from this one only in its post-processor, which
// appends "<|endoftext|>" to every text.
TEST(Qwen3Tokenizer, TemplatePostProcessorAppendsTheEndOfTextToken)
{
    Json data = test::qwen3TokenizerData();
    data["post_processor"] = Json::parse(R"({
        "type": "TemplateProcessing",
        "single": [{"Sequence": {"id": "A", "type_id": 0}}, {"SpecialToken": {"id": "<|endoftext|>", "type_id": 0}}],
        "pair": [{"Sequence": {"id": "A", "type_id": 0}}, {"Sequence": {"id": "B", "type_id": 1}},
                 {"SpecialToken": {"id": "<|endoftext|>", "type_id": 1}}],
        "special_tokens": {"<|endoftext|>": {"id": "<|endoftext|>", "ids": [151643], "tokens": ["<|endoftext|>"]}}
    })");
    const Tokenizer tokenizer(test::qwen3TokenizerConfiguration(), data);
    EXPECT_EQ(tokenizer.encode(std::string_view("Hello world")), (Qwen3Ids{9707, 1879, 151643}));
    EXPECT_EQ(tokenizer.encode(std::string_view("Hello world"), false), (Qwen3Ids{9707, 1879}));
    EXPECT_EQ(tokenizer.encode(std::string_view("")), (Qwen3Ids{151643}));
}

TEST(Qwen3Tokenizer, RefusesTextThatIsNotUTF8)
{
    for (const std::string& text :
         {std::string("abc\xff"), std::string("\xc3"), std::string("\xed\xa0\x80"), std::string("\xc0\xaf")}) {
        try {
            qwen3Tokenizer().encode(std::string_view(text));
            ADD_FAILURE() << "accepted invalid UTF-8";
        } catch (const TokenizerError& error) {
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("The text to tokenize is not valid UTF-8."));
        }
    }
}

// A quarter of a megabyte of letters is one pre-token, too long for the cache; its merges go
// through the heap (the reference corpus checks that path against the reference on shorter
// words), which keeps it from taking quadratic time.
TEST(Qwen3Tokenizer, AVeryLongWordIsOnePreTokenThatStillEncodes)
{
    std::string longWord;
    for (int i = 0; i < 10000; ++i)
        longWord += "abcdefghijklmnopqrstuvwxyz";
    const Qwen3Ids ids = qwen3Tokenizer().encode(std::string_view(longWord));
    EXPECT_GE(ids.size(), longWord.size() / 64);
    EXPECT_LT(ids.size(), longWord.size() / 2);
    EXPECT_EQ(qwen3Tokenizer().encode(std::string_view(longWord)), ids);
}

TEST(Qwen3Tokenizer, ARunawaySplitPatternFailsInsteadOfHanging)
{
    Json data = test::qwen3TokenizerData();
    data["pre_tokenizer"] = Json::parse(R"({"type": "Sequence", "pretokenizers": [
        {"type": "Split", "pattern": {"Regex": "(a+)+$"}, "behavior": "Isolated", "invert": false},
        {"type": "ByteLevel", "add_prefix_space": false, "trim_offsets": false, "use_regex": false}]})");
    const Tokenizer tokenizer(test::qwen3TokenizerConfiguration(), data);
    EXPECT_EQ(tokenizer.encode(std::string_view("aaaa")).size(), 1u);
    try {
        tokenizer.encode(std::string_view(std::string(64, 'a') + "b"));
        ADD_FAILURE() << "the pattern ran to its end";
    } catch (const TokenizerError& error) {
        EXPECT_TRUE(error.localizedDescription().startsWith(
            QStringLiteral("The tokenizer's split pattern needs too many steps for this text")))
            << error.what();
    }
}

} // namespace
} // namespace vx
