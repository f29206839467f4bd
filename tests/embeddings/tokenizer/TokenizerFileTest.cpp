// Tokenizer files written here: split behaviours, added-token options, and malformed or
// unsupported files, which must fail with a clear error.
#include "embeddings/tokenizer/Tokenizer.h"
#include "core/json/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vx {
namespace {

using IDs = std::vector<Tokenizer::TokenId>;

enum : Tokenizer::TokenId { A = 0, DASH, A_DASH, DASH_A, DASH_DASH, SPACE, X, B, AB, ABC, SPACE_A };

// A byte-level BPE tokenizer over a handful of tokens ("Ġ" is the space).
Json smallTokenizerData()
{
    return Json::parse(R"({
        "version": "1.0",
        "added_tokens": [],
        "normalizer": null,
        "pre_tokenizer": {"type": "ByteLevel", "add_prefix_space": false, "trim_offsets": true, "use_regex": true},
        "post_processor": {"type": "ByteLevel", "add_prefix_space": false, "trim_offsets": false, "use_regex": false},
        "decoder": {"type": "ByteLevel"},
        "model": {
            "type": "BPE", "dropout": null, "unk_token": null, "continuing_subword_prefix": "",
            "end_of_word_suffix": "", "fuse_unk": false, "byte_fallback": false, "ignore_merges": false,
            "vocab": {"a": 0, "-": 1, "a-": 2, "-a": 3, "--": 4, "Ġ": 5, "x": 6, "b": 7, "ab": 8, "abc": 9, "Ġa": 10,
                      "c": 11},
            "merges": [["a", "-"], ["-", "a"], ["-", "-"], ["a", "b"], ["ab", "c"], ["Ġ", "a"]]
        }
    })");
}

Json emptyConfiguration()
{
    return Json::object();
}

IDs encode(const Json& data, std::string_view text)
{
    return Tokenizer(emptyConfiguration(), data).encode(text);
}

TEST(TokenizerFile, BytePairMergesFollowTheirRanks)
{
    const Json data = smallTokenizerData();
    // "abc" merges a+b before ab+c; " ab" has a+b (rank 3) before Ġ+a (rank 5).
    EXPECT_EQ(encode(data, "abc ab"), (IDs{ABC, SPACE, AB}));
    EXPECT_EQ(encode(data, " a"), IDs{SPACE_A});
    // The older form of the merges, one text per pair, reads the same.
    Json older = data;
    older["model"]["merges"] = Json::parse(R"(["a -", "- a", "- -", "a b", "ab c", "Ġ a"])");
    EXPECT_EQ(encode(older, "abc ab"), (IDs{ABC, SPACE, AB}));
    // A byte without a token is dropped when there is no unknown token.
    EXPECT_EQ(encode(data, "aza"), (IDs{A, A}));
}

TEST(TokenizerFile, SplitBehavioursCutTheTextAsNamed)
{
    struct Case {
        const char* behavior;
        bool invert;
        const char* text;
        IDs ids;
    };
    const Case cases[] = {
        {"Isolated", false, "a-a", {A, DASH, A}},
        {"Isolated", false, "a--a", {A, DASH, DASH, A}},
        {"Removed", false, "a-a", {A, A}},
        {"MergedWithPrevious", false, "a-a", {A_DASH, A}},
        {"MergedWithNext", false, "a-a", {A, DASH_A}},
        {"Contiguous", false, "a--a", {A, DASH_DASH, A}},
        {"Removed", true, "a-a", {DASH}},
        {"MergedWithNext", true, "-a-", {DASH, A_DASH}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.behavior) + (c.invert ? " inverted on " : " on ") + c.text);
        for (const Json& pattern : {Json{{"String", "-"}}, Json{{"Regex", "-"}}}) {
            Json data = smallTokenizerData();
            data["pre_tokenizer"] = {
                {"type", "Sequence"},
                {"pretokenizers",
                 {{{"type", "Split"}, {"pattern", pattern}, {"behavior", c.behavior}, {"invert", c.invert}},
                  {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"use_regex", false}}}}};
            EXPECT_EQ(encode(data, c.text), c.ids);
        }
    }
}

TEST(TokenizerFile, AddedTokensHonourTheirOptions)
{
    auto withAddedToken = [](const char* content, Json options) {
        Json data = smallTokenizerData();
        Json token = {{"id", 99},        {"content", content},  {"single_word", false}, {"lstrip", false},
                      {"rstrip", false}, {"normalized", false}, {"special", true}};
        if (options.is_object())
            token.update(options);
        data["added_tokens"].push_back(token);
        return data;
    };
    struct Case {
        const char* name;
        Json data;
        const char* text;
        IDs ids;
    };
    const Case cases[] = {
        {"plain", withAddedToken("<x>", {}), "a <x> a", {A, SPACE, 99, SPACE_A}},
        {"strips whitespace on both sides",
         withAddedToken("<x>", {{"lstrip", true}, {"rstrip", true}}),
         "a  <x>\t a",
         {A, 99, A}},
        {"the longest added token wins",
         [&] {
             Json data = withAddedToken("<x>", {});
             data["added_tokens"].push_back({{"id", 98}, {"content", "<x>>"}, {"special", true}});
             return data;
         }(),
         "<x>><x>",
         {98, 99}},
        {"single word alone", withAddedToken("x", {{"single_word", true}}), "x a", {99, SPACE_A}},
        {"single word inside a word is text", withAddedToken("x", {{"single_word", true}}), "ax", {A, X}},
        {"found inside a word otherwise", withAddedToken("x", {}), "axa", {A, 99, A}},
        {"raw tokens are matched before normalization",
         [&] {
             Json data = withAddedToken("<X>", {});
             data["normalizer"] = {{"type", "Lowercase"}};
             return data;
         }(),
         "<X><x>",
         {99, X}},
        {"normalized tokens are matched after it",
         [&] {
             Json data = withAddedToken("<X>", {{"normalized", true}, {"special", false}});
             data["normalizer"] = {{"type", "Lowercase"}};
             return data;
         }(),
         "<X><x>",
         {99, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.data, c.text), c.ids);
    }
}

void expectRefused(const Json& configuration, const Json& data, const QString& message)
{
    try {
        Tokenizer tokenizer(configuration, data);
        ADD_FAILURE() << "accepted; expected: " << message.toStdString();
    } catch (const TokenizerError& error) {
        EXPECT_EQ(error.localizedDescription(), message);
    }
}

TEST(TokenizerFile, MalformedAndUnsupportedFilesAreRefusedWithClearErrors)
{
    struct Case {
        std::function<void(Json& data)> change;
        const char* message;
    };
    const Case cases[] = {
        {[](Json& data) { data = Json::array(); }, "The tokenizer file is not valid: it must be a JSON object."},
        {[](Json& data) { data.erase("model"); }, "The tokenizer file is not valid: model is missing."},
        {[](Json& data) { data["model"]["vocab"] = Json::array(); },
         "The tokenizer file is not valid: model.vocab must be an object, not an array."},
        {[](Json& data) { data["model"]["vocab"]["a"] = -1; },
         "The tokenizer file is not valid: model.vocab[\"a\"] must be a token id (a whole number from 0 to 2147483647)."},
        {[](Json& data) { data["model"]["vocab"]["a"] = "0"; },
         "The tokenizer file is not valid: model.vocab[\"a\"] must be a token id (a whole number from 0 to 2147483647)."},
        {[](Json& data) { data["model"]["vocab"]["a"] = 3000000000u; },
         "The tokenizer file is not valid: model.vocab[\"a\"] must be a token id (a whole number from 0 to 2147483647)."},
        {[](Json& data) {
             data["model"]["merges"][1] = Json::array({"-", "z"});
         },
         "The tokenizer file is not valid: model.merges[1] names a token that is not in the vocabulary."},
        {[](Json& data) { data["model"]["merges"][0] = "a - -"; },
         "The tokenizer file is not valid: model.merges[0] is not two tokens separated by a space."},
        {[](Json& data) { data["model"]["merges"][0] = 7; },
         "The tokenizer file is not valid: model.merges[0] must be a pair of tokens."},
        {[](Json& data) { data["model"]["type"] = "Unigram"; },
         "The tokenizer file uses the model \"Unigram\", which is not supported."},
        {[](Json& data) { data["model"]["dropout"] = 0.1; }, "The tokenizer file uses BPE dropout, which is not supported."},
        {[](Json& data) {
             data["normalizer"] = {{"type", "Precompiled"}, {"precompiled_charsmap", "AAAA"}};
         },
         "The tokenizer file uses the normalizer \"Precompiled\", which is not supported."},
        {[](Json& data) {
             data["normalizer"] = {{"type", 5}};
         },
         "The tokenizer file is not valid: normalizer.type must be a text, not a number."},
        {[](Json& data) {
             data["normalizer"] = {{"type", "Sequence"}, {"normalizers", {{{"type", "NFC"}}, "NFD"}}};
         },
         "The tokenizer file is not valid: normalizer.normalizers[1] must be an object, not a text."},
        {[](Json& data) {
             data["pre_tokenizer"] = {{"type", "Split"}, {"pattern", {{"Regex", "(unclosed"}}}, {"behavior", "Isolated"}};
         },
         "The tokenizer file is not valid: the pattern pre_tokenizer.pattern cannot be compiled (missing closing "
         "parenthesis at offset 9)."},
        {[](Json& data) {
             data["pre_tokenizer"] = {
                 {"type", "Split"}, {"pattern", {{"Regex", std::string(20000, 'a')}}}, {"behavior", "Isolated"}};
         },
         "The tokenizer file is not valid: the pattern pre_tokenizer.pattern is longer than 16384 bytes."},
        {[](Json& data) {
             data["pre_tokenizer"] = {{"type", "Split"}, {"pattern", {{"String", " "}}}, {"behavior", "Sideways"}};
         },
         "The tokenizer file is not valid: pre_tokenizer.behavior names no known behaviour (\"Sideways\")."},
        {[](Json& data) {
             data["pre_tokenizer"] = {{"type", "Split"}, {"pattern", {{"Glob", "*"}}}, {"behavior", "Removed"}};
         },
         "The tokenizer file is not valid: pre_tokenizer.pattern has neither \"Regex\" nor \"String\"."},
        {[](Json& data) {
             data["pre_tokenizer"] = {{"type", "Split"}, {"pattern", {{"String", " "}}}, {"behavior", "Removed"}};
         },
         "The tokenizer file uses a BPE model without a byte-level pre-tokenizer, which is not supported."},
        {[](Json& data) {
             data["pre_tokenizer"] = {{"type", "Metaspace"}};
         },
         "The tokenizer file uses the pre-tokenizer \"Metaspace\", which is not supported."},
        {[](Json& data) {
             data["post_processor"] = {{"type", "TemplateProcessing"},
                                       {"single", {{{"SpecialToken", {{"id", "<s>"}, {"type_id", 0}}}}}},
                                       {"special_tokens", Json::object()}};
         },
         "The tokenizer file is not valid: post_processor.single[0] names the special token \"<s>\", which "
         "post_processor.special_tokens lacks."},
        {[](Json& data) {
             data["post_processor"] = {{"type", "TemplateProcessing"},
                                       {"single", {{{"Sequence", {{"id", "B"}, {"type_id", 0}}}}}}};
         },
         "The tokenizer file is not valid: post_processor.single[0] names the sequence \"B\" in a template of one "
         "sequence."},
        {[](Json& data) {
             data["post_processor"] = {{"type", "BertProcessing"}, {"sep", {"[SEP]"}}, {"cls", {"[CLS]", 1}}};
         },
         "The tokenizer file is not valid: post_processor.sep must be a token and its id."},
        {[](Json& data) { data["added_tokens"] = Json::object(); },
         "The tokenizer file is not valid: added_tokens must be an array, not an object."},
        {[](Json& data) {
             data["added_tokens"] = {{{"content", "<s>"}}};
         },
         "The tokenizer file is not valid: added_tokens[0].id is missing."},
        {[](Json& data) {
             data["model"] = {{"type", "WordPiece"}, {"unk_token", "[UNK]"}, {"vocab", {{"a", 0}}}};
             data["pre_tokenizer"] = {{"type", "BertPreTokenizer"}};
         },
         "The tokenizer file is not valid: the unknown token \"[UNK]\" of model is not in its vocabulary."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Json data = smallTokenizerData();
        c.change(data);
        expectRefused(emptyConfiguration(), data, QString::fromUtf8(c.message));
    }
}

TEST(TokenizerFile, MalformedConfigurationsAreRefused)
{
    expectRefused(Json::array(), smallTokenizerData(),
                  QStringLiteral("The tokenizer configuration is not valid: it must be a JSON object."));
    expectRefused(Json{{"eos_token", 5}}, smallTokenizerData(),
                  QStringLiteral("The tokenizer configuration is not valid: \"eos_token\" must be a text or a token "
                                 "object with a \"content\" text."));
    // Token objects as tokenizer_config.json writes them; a name not in the vocabulary has no id.
    const Tokenizer tokenizer(Json::parse(R"({"bos_token": {"__type": "AddedToken", "content": "abc"},
                                              "eos_token": "-a", "unk_token": "<unk>"})"),
                              smallTokenizerData());
    EXPECT_EQ(tokenizer.bosTokenId(), ABC);
    EXPECT_EQ(tokenizer.eosTokenId(), DASH_A);
    EXPECT_EQ(tokenizer.unknownTokenId(), std::nullopt);
}

} // namespace
} // namespace vx
