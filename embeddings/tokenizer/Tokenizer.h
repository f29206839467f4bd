#pragma once

// A tokenizer built from a model's tokenizer files in the model hub's format: the tokenizer
// data (tokenizer.json: normalizer, pre-tokenizer, model, added tokens, post-processor) and the
// tokenizer configuration (tokenizer_config.json: the names of the special tokens).
//
// Supported: byte-level BPE (GPT-2, RoBERTa, Qwen2 and Qwen3 families) and WordPiece (BERT and
// DistilBERT families). Anything else in a file is refused with a TokenizerError when the
// tokenizer is built, never guessed at.

#include "core/runtime/Error.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vx {

// Tokenizer files that cannot be used (malformed or unsupported), text that is not UTF-8, or a
// split pattern of the tokenizer file that gives up on a text.
class TokenizerError : public Error {
public:
    using Error::Error;
};

class Tokenizer {
public:
    using TokenId = std::int32_t;

    // Builds the tokenizer; both documents come from files of unknown origin and are checked.
    // Throws TokenizerError.
    Tokenizer(const nlohmann::ordered_json& tokenizerConfiguration, const nlohmann::ordered_json& tokenizerData);
    ~Tokenizer();
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;
    // A tokenizer that was moved from may only be destroyed or assigned to.
    Tokenizer(Tokenizer&&) noexcept;
    Tokenizer& operator=(Tokenizer&&) noexcept;

    // The ids of `text`. With `addSpecialTokens`, the tokenizer's post-processor adds the
    // model's special tokens (BERT's [CLS] and [SEP], for instance). With `maxLength`, the
    // text's own ids are cut at the end so that the result, special tokens included, has at
    // most that many. Safe to call from several threads; calls that overlap do without the
    // shared cache.
    std::vector<TokenId> encode(const QString& text, bool addSpecialTokens = true,
                                std::optional<std::size_t> maxLength = std::nullopt) const;
    // The same for UTF-8 text; text that is not valid UTF-8 fails with TokenizerError.
    std::vector<TokenId> encode(std::string_view utf8Text, bool addSpecialTokens = true,
                                std::optional<std::size_t> maxLength = std::nullopt) const;

    // The id of a token written as in the tokenizer file (added tokens first, then the
    // model's vocabulary), or nothing.
    std::optional<TokenId> tokenId(std::string_view token) const;

    // The ids of the special tokens named by the configuration; the unknown token falls back
    // to the model's own.
    std::optional<TokenId> bosTokenId() const;
    std::optional<TokenId> eosTokenId() const;
    std::optional<TokenId> unknownTokenId() const;

private:
    struct Implementation;
    std::unique_ptr<Implementation> d_;
};

} // namespace vx
