#pragma once

// The stages of the encoding pipeline (normalizer, pre-tokenizer, model, post-processor), each
// read from its object in the tokenizer file, and the checked reading of that file.

#include "embeddings/tokenizer/Text.h"
#include "core/json/Json.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::tokenization {

using TokenId = std::int32_t;

// Token texts to ids: open addressing over one array, the texts in one arena, so that building
// a 150,000-entry vocabulary costs few allocations and a lookup touches little memory.
class TokenTable {
public:
    void reserve(std::size_t count);
    // Adds the token unless it is there; false when it was.
    bool insert(std::string_view token, TokenId id);
    // Adds the token or gives it the new id.
    void assign(std::string_view token, TokenId id);
    std::optional<TokenId> find(std::string_view token) const noexcept;
    std::size_t size() const noexcept { return count_; }

private:
    struct Slot {
        std::uint32_t tag = 0; // the hash's high half, checked before the text
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        TokenId id = -1; // -1 marks an empty slot
    };
    static std::uint64_t hashOf(std::string_view token) noexcept;
    std::size_t locate(std::string_view token, std::uint64_t hash) const noexcept;
    void grow(std::size_t capacity);

    std::vector<Slot> slots_;
    std::string text_;
    std::size_t count_ = 0;
};

// ---- Reading the tokenizer file --------------------------------------------------------------

// Throw TokenizerError: "The tokenizer file is not valid: <what>." and "The tokenizer file
// uses <what>, which is not supported."
[[noreturn]] void invalidFile(const std::string& what);
[[noreturn]] void unsupported(const std::string& what);

// `path.key` as the messages write it ("model.vocab").
std::string memberPath(std::string_view path, std::string_view key);

// The member, or nullptr when it is absent or null.
const Json* member(const Json& object, std::string_view key);
const Json& requiredMember(const Json& object, std::string_view key, std::string_view path);
const Json& requireObject(const Json& value, std::string_view path);
const Json& requireArray(const Json& value, std::string_view path);
const std::string& requireString(const Json& value, std::string_view path);
// An optional Boolean member (absent or null gives `fallback`).
bool optionalBool(const Json& object, std::string_view key, std::string_view path, bool fallback);
// An optional text member.
std::optional<std::string> optionalString(const Json& object, std::string_view key, std::string_view path);
// A token id: a whole number from 0 to 2^31 - 1.
TokenId requireTokenId(const Json& value, std::string_view path);
// The "type" of a component.
const std::string& componentType(const Json& object, std::string_view path);

// ---- Normalizers ------------------------------------------------------------------------------

class Normalizer {
public:
    virtual ~Normalizer() = default;
    // The normalized text: `text` itself when nothing changes, else a view of `buffer`.
    virtual std::string_view normalize(std::string_view text, std::string& buffer) const = 0;
};

std::unique_ptr<Normalizer> makeNormalizer(const Json& object, std::string_view path);

// ---- Pre-tokenizers ---------------------------------------------------------------------------

class PreTokenizer {
public:
    virtual ~PreTokenizer() = default;
    // Cuts `text` into pre-tokens and hands each to `emit`, in order. Empty pieces are never
    // handed on.
    virtual void split(std::string_view text, PieceSink emit) const = 0;
    // Whether this stage maps bytes onto the byte-level alphabet, which makes the model's
    // vocabulary byte-level.
    virtual bool isByteLevel() const { return false; }
};

std::unique_ptr<PreTokenizer> makePreTokenizer(const Json& object, std::string_view path);

// ---- Models -----------------------------------------------------------------------------------

// Working memory of one encoding call, reused from pre-token to pre-token.
struct ModelScratch {
    struct Symbol {
        TokenId id;
        std::int32_t previous;
        std::int32_t next;
    };
    struct Candidate {
        std::uint32_t rank;
        std::int32_t position;
        TokenId left;
        TokenId right;
        TokenId merged;
    };
    std::vector<TokenId> ids;
    std::vector<std::uint32_t> ranks;
    std::vector<TokenId> merged;
    std::vector<Symbol> symbols;
    std::vector<Candidate> heap;
};

class Model {
public:
    virtual ~Model() = default;
    // Appends the ids of one pre-token.
    virtual void tokenize(std::string_view piece, std::vector<TokenId>& ids, ModelScratch& scratch) const = 0;
    // The id of a token as the tokenizer file writes it.
    virtual std::optional<TokenId> tokenId(std::string_view token) const = 0;
    virtual std::optional<TokenId> unknownTokenId() const = 0;
};

// `byteLevel`: the pre-tokenizer maps bytes onto the byte-level alphabet.
std::unique_ptr<Model> makeModel(const Json& object, bool byteLevel);

// ---- Post-processors --------------------------------------------------------------------------

class PostProcessor {
public:
    virtual ~PostProcessor() = default;
    // Puts the special tokens around the ids of one sequence when `addSpecialTokens` is set.
    virtual void process(std::vector<TokenId>& ids, bool addSpecialTokens) const = 0;
};

std::unique_ptr<PostProcessor> makePostProcessor(const Json& object, std::string_view path);

// ---- The cache of pre-token results -----------------------------------------------------------

// Pre-token bytes to ids. Open addressing over two arenas, so a lookup or an insertion
// allocates nothing once the arenas have grown; emptied whole when full.
class PreTokenCache {
public:
    static constexpr std::size_t maxKeyLength = 128;

    static std::uint64_t hash(std::string_view key) noexcept;
    // Appends the ids cached for `key`; false when there are none.
    bool append(std::string_view key, std::uint64_t hash, std::vector<TokenId>& out) const;
    void insert(std::string_view key, std::uint64_t hash, const TokenId* ids, std::size_t count);

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t keyOffset = 0;
        std::uint32_t idOffset = 0;
        std::uint16_t keyLength = 0; // 0 marks an empty slot; keys are never empty
        std::uint16_t idCount = 0;
    };
    static constexpr std::size_t capacity = std::size_t(1) << 16;
    static constexpr std::size_t maxEntries = capacity / 2;

    std::vector<Slot> slots_;
    std::string keys_;
    std::vector<TokenId> ids_;
    std::size_t count_ = 0;
};

} // namespace vx::tokenization
