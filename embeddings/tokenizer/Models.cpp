// The tokenizer models (byte-level BPE and WordPiece) and the cache of pre-token results.
#include "embeddings/tokenizer/Components.h"
#include "embeddings/tokenizer/Tokenizer.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

namespace vx::tokenization {
namespace {

constexpr std::uint32_t noRank = std::numeric_limits<std::uint32_t>::max();

// The id of a vocabulary entry; the message is built only when the entry is bad.
TokenId vocabularyId(const Json& value, const std::string& vocabularyPath, const std::string& token)
{
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<TokenId>::max()))
        return TokenId(value.get<std::uint64_t>());
    return requireTokenId(value, vocabularyPath + "[\"" + token + "\"]");
}

// The merges of a BPE model by the pair of ids they join: open addressing over one array.
class MergeTable {
public:
    struct Merge {
        std::uint32_t rank;
        TokenId id;
    };

    explicit MergeTable(std::size_t count)
    {
        std::size_t capacity = 16;
        int bits = 4;
        while (capacity < count + count / 2) {
            capacity *= 2;
            ++bits;
        }
        entries_.assign(capacity, Entry{emptyKey, {noRank, -1}});
        mask_ = capacity - 1;
        shift_ = 64 - bits;
    }

    // A pair listed twice takes its later rank, as the reference implementation reads files.
    void insert(TokenId left, TokenId right, Merge merge)
    {
        const std::uint64_t key = keyOf(left, right);
        std::size_t i = slot(key);
        while (entries_[i].key != emptyKey && entries_[i].key != key)
            i = (i + 1) & mask_;
        entries_[i] = Entry{key, merge};
    }

    // Asks the memory for the slot of a pair that will be looked up soon: the lookups of a
    // pre-token's pairs then wait for memory together rather than one after another.
    void prefetch(TokenId left, TokenId right) const noexcept { __builtin_prefetch(&entries_[slot(keyOf(left, right))]); }

    const Merge* find(TokenId left, TokenId right) const noexcept
    {
        const std::uint64_t key = keyOf(left, right);
        std::size_t i = slot(key);
        while (true) {
            const Entry& entry = entries_[i];
            if (entry.key == key)
                return &entry.merge;
            if (entry.key == emptyKey)
                return nullptr;
            i = (i + 1) & mask_;
        }
    }

private:
    struct Entry {
        std::uint64_t key;
        Merge merge;
    };
    static constexpr std::uint64_t emptyKey = ~std::uint64_t(0); // ids are never negative

    static std::uint64_t keyOf(TokenId left, TokenId right) noexcept
    {
        return (std::uint64_t(std::uint32_t(left)) << 32) | std::uint32_t(right);
    }
    // The high bits of the product depend on every bit of the key.
    std::size_t slot(std::uint64_t key) const noexcept { return std::size_t((key * 0x9E3779B97F4A7C15ull) >> shift_); }

    std::vector<Entry> entries_;
    std::size_t mask_ = 0;
    int shift_ = 60;
};

// Byte-level BPE: a pre-token starts as its bytes and adjacent pairs are merged, lowest rank
// first (leftmost among equals), until no pair has a merge.
class BytePairEncoding final : public Model {
public:
    BytePairEncoding(const Json& object, const std::string& path) : merges_(0)
    {
        readOptions(object, path);
        readVocabulary(object, path);
        readMerges(object, path);
    }

    void tokenize(std::string_view piece, std::vector<TokenId>& ids, ModelScratch& scratch) const override
    {
        if (ignoreMerges_) {
            if (const auto id = byteVocabulary_.find(piece)) {
                ids.push_back(*id);
                return;
            }
        }
        std::vector<TokenId>& symbols = scratch.ids;
        symbols.clear();
        bool previousUnknown = false;
        for (const char c : piece) {
            const TokenId id = byteIds_[static_cast<unsigned char>(c)];
            if (id >= 0) {
                symbols.push_back(id);
                previousUnknown = false;
            } else if (unknown_) {
                if (!(fuseUnknown_ && previousUnknown))
                    symbols.push_back(*unknown_);
                previousUnknown = true;
            }
        }
        const std::size_t count = symbols.size() <= shortWord ? mergeShort(scratch) : mergeLong(scratch);
        ids.insert(ids.end(), symbols.begin(), symbols.begin() + long(count));
    }

    std::optional<TokenId> tokenId(std::string_view token) const override
    {
        std::string bytes;
        if (ByteLevelAlphabet::decode(token, bytes)) {
            if (const auto id = byteVocabulary_.find(bytes))
                return id;
        }
        return otherTokens_.find(token);
    }

    std::optional<TokenId> unknownTokenId() const override { return unknown_; }

private:
    // Up to this many symbols a scan for the best pair beats a heap.
    static constexpr std::size_t shortWord = 48;

    // One scan per merge over the ranks of adjacent pairs. Leaves the result at the front of
    // scratch.ids and gives its length.
    std::size_t mergeShort(ModelScratch& scratch) const
    {
        std::vector<TokenId>& symbols = scratch.ids;
        std::vector<std::uint32_t>& ranks = scratch.ranks;
        std::vector<TokenId>& merged = scratch.merged;
        std::size_t count = symbols.size();
        if (count < 2)
            return count;
        ranks.resize(count);
        merged.resize(count);
        auto rate = [&](std::size_t i) {
            const MergeTable::Merge* merge = merges_.find(symbols[i], symbols[i + 1]);
            ranks[i] = merge ? merge->rank : noRank;
            merged[i] = merge ? merge->id : -1;
        };
        for (std::size_t i = 0; i + 1 < count; ++i)
            merges_.prefetch(symbols[i], symbols[i + 1]);
        for (std::size_t i = 0; i + 1 < count; ++i)
            rate(i);
        ranks[count - 1] = noRank;
        while (count > 1) {
            std::size_t best = 0;
            std::uint32_t bestRank = ranks[0];
            for (std::size_t i = 1; i + 1 < count; ++i) {
                if (ranks[i] < bestRank) {
                    bestRank = ranks[i];
                    best = i;
                }
            }
            if (bestRank == noRank)
                break;
            symbols[best] = merged[best];
            const std::size_t tail = count - best - 2;
            std::copy_n(symbols.begin() + long(best) + 2, tail, symbols.begin() + long(best) + 1);
            std::copy_n(ranks.begin() + long(best) + 2, tail, ranks.begin() + long(best) + 1);
            std::copy_n(merged.begin() + long(best) + 2, tail, merged.begin() + long(best) + 1);
            --count;
            ranks[count - 1] = noRank;
            if (best + 1 < count)
                rate(best);
            if (best > 0)
                rate(best - 1);
        }
        return count;
    }

    // A linked list of symbols and a heap of candidate merges, for long pre-tokens (a run of
    // letters without a space can be megabytes long). Candidates that went stale are skipped
    // when they come up.
    std::size_t mergeLong(ModelScratch& scratch) const
    {
        using Symbol = ModelScratch::Symbol;
        using Candidate = ModelScratch::Candidate;
        std::vector<TokenId>& ids = scratch.ids;
        std::vector<Symbol>& symbols = scratch.symbols;
        std::vector<Candidate>& heap = scratch.heap;
        const auto count = std::int32_t(ids.size());
        symbols.resize(std::size_t(count));
        for (std::int32_t i = 0; i < count; ++i)
            symbols[std::size_t(i)] = Symbol{ids[std::size_t(i)], i - 1, i + 1 < count ? i + 1 : -1};
        heap.clear();
        const auto later = [](const Candidate& a, const Candidate& b) {
            return a.rank != b.rank ? a.rank > b.rank : a.position > b.position;
        };
        auto consider = [&](std::int32_t position) {
            const Symbol& left = symbols[std::size_t(position)];
            if (left.next < 0)
                return;
            const Symbol& right = symbols[std::size_t(left.next)];
            if (const MergeTable::Merge* merge = merges_.find(left.id, right.id)) {
                heap.push_back(Candidate{merge->rank, position, left.id, right.id, merge->id});
                std::push_heap(heap.begin(), heap.end(), later);
            }
        };
        for (std::int32_t i = 0; i + 1 < count; ++i)
            merges_.prefetch(ids[std::size_t(i)], ids[std::size_t(i) + 1]);
        for (std::int32_t i = 0; i + 1 < count; ++i)
            consider(i);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const Candidate top = heap.back();
            heap.pop_back();
            Symbol& left = symbols[std::size_t(top.position)];
            if (left.id != top.left || left.next < 0)
                continue;
            Symbol& right = symbols[std::size_t(left.next)];
            if (right.id != top.right)
                continue;
            left.id = top.merged;
            right.id = -1; // gone
            left.next = right.next;
            if (left.next >= 0)
                symbols[std::size_t(left.next)].previous = top.position;
            if (left.previous >= 0)
                merges_.prefetch(symbols[std::size_t(left.previous)].id, left.id);
            if (left.next >= 0)
                merges_.prefetch(left.id, symbols[std::size_t(left.next)].id);
            if (left.previous >= 0)
                consider(left.previous);
            consider(top.position);
        }
        std::size_t kept = 0;
        for (std::int32_t i = count > 0 ? 0 : -1; i >= 0; i = symbols[std::size_t(i)].next)
            ids[kept++] = symbols[std::size_t(i)].id;
        return kept;
    }

    void readOptions(const Json& object, const std::string& path)
    {
        if (const Json* dropout = member(object, "dropout")) {
            if (!dropout->is_number())
                invalidFile(memberPath(path, "dropout") + " must be a number");
            if (dropout->get<double>() > 0)
                unsupported("BPE dropout");
        }
        for (const char* key : {"continuing_subword_prefix", "end_of_word_suffix"}) {
            const auto affix = optionalString(object, key, path);
            if (affix && !affix->empty())
                unsupported(std::string("a BPE \"") + key + "\"");
        }
        fuseUnknown_ = optionalBool(object, "fuse_unk", path, false);
        ignoreMerges_ = optionalBool(object, "ignore_merges", path, false);
        optionalBool(object, "byte_fallback", path, false); // every byte has a token here
        unknownName_ = optionalString(object, "unk_token", path);
    }

    void readVocabulary(const Json& object, const std::string& path)
    {
        const std::string vocabularyPath = memberPath(path, "vocab");
        const Json& vocabulary = requireObject(requiredMember(object, "vocab", path), vocabularyPath);
        byteVocabulary_.reserve(vocabulary.size());
        byteIds_.fill(-1);
        std::string bytes;
        for (const auto& [token, value] : vocabulary.items()) {
            const TokenId id = vocabularyId(value, vocabularyPath, token);
            if (ByteLevelAlphabet::decode(token, bytes)) {
                if (bytes.empty())
                    continue;
                if (bytes.size() == 1)
                    byteIds_[static_cast<unsigned char>(bytes[0])] = id;
                byteVocabulary_.insert(bytes, id);
            } else {
                // Text the byte-level stage can never produce, such as "<unk>".
                otherTokens_.insert(token, id);
            }
        }
        // Every byte has a token in a byte-level vocabulary, so the unknown token is only ever
        // needed for a byte that a trimmed vocabulary lacks; without it such a byte is dropped.
        if (unknownName_)
            unknown_ = tokenId(*unknownName_);
    }

    void readMerges(const Json& object, const std::string& path)
    {
        const std::string mergesPath = memberPath(path, "merges");
        const Json* list = member(object, "merges");
        if (!list)
            return;
        requireArray(*list, mergesPath);
        merges_ = MergeTable(list->size());
        std::string left;
        std::string right;
        std::string joined;
        std::uint32_t rank = 0;
        for (const Json& entry : *list) {
            auto entryPath = [&] { return mergesPath + "[" + std::to_string(rank) + "]"; };
            std::string_view leftText;
            std::string_view rightText;
            if (entry.is_string()) {
                // The older form: both tokens in one text, separated by one space.
                const std::string& text = entry.get_ref<const std::string&>();
                const std::size_t space = text.find(' ');
                if (space == std::string::npos || text.find(' ', space + 1) != std::string::npos)
                    invalidFile(entryPath() + " is not two tokens separated by a space");
                leftText = std::string_view(text).substr(0, space);
                rightText = std::string_view(text).substr(space + 1);
            } else if (entry.is_array() && entry.size() == 2) {
                leftText = requireString(entry[0], entryPath() + "[0]");
                rightText = requireString(entry[1], entryPath() + "[1]");
            } else {
                invalidFile(entryPath() + " must be a pair of tokens");
            }
            if (!ByteLevelAlphabet::decode(leftText, left) || !ByteLevelAlphabet::decode(rightText, right))
                invalidFile(entryPath() + " is not written in the byte-level alphabet");
            const auto leftId = byteVocabulary_.find(left);
            const auto rightId = byteVocabulary_.find(right);
            joined.assign(left).append(right);
            const auto joinedId = byteVocabulary_.find(joined);
            if (!leftId || !rightId || !joinedId)
                invalidFile(entryPath() + " names a token that is not in the vocabulary");
            merges_.insert(*leftId, *rightId, MergeTable::Merge{rank, *joinedId});
            ++rank;
        }
    }

    TokenTable byteVocabulary_; // tokens decoded into their bytes
    TokenTable otherTokens_;
    std::array<TokenId, 256> byteIds_{};
    MergeTable merges_;
    std::optional<std::string> unknownName_;
    std::optional<TokenId> unknown_;
    bool fuseUnknown_ = false;
    bool ignoreMerges_ = false;
};

// WordPiece: the longest vocabulary entry that starts a word, then the longest continuation
// ("##" entries) that follows, and so on; a word with a part that nothing matches is the
// unknown token as a whole.
class WordPiece final : public Model {
public:
    WordPiece(const Json& object, const std::string& path)
    {
        const std::string vocabularyPath = memberPath(path, "vocab");
        const Json& vocabulary = requireObject(requiredMember(object, "vocab", path), vocabularyPath);
        prefix_ = optionalString(object, "continuing_subword_prefix", path).value_or("##");
        if (const Json* limit = member(object, "max_input_chars_per_word")) {
            if (!limit->is_number_integer() || limit->get<std::int64_t>() < 0)
                invalidFile(memberPath(path, "max_input_chars_per_word") + " must be a whole number");
            maxCharacters_ = std::size_t(std::min<std::uint64_t>(limit->get<std::uint64_t>(), 1u << 30));
        }
        words_.reserve(vocabulary.size());
        for (const auto& [token, value] : vocabulary.items()) {
            const TokenId id = vocabularyId(value, vocabularyPath, token);
            words_.insert(token, id);
            if (!prefix_.empty() && token.starts_with(prefix_))
                continuations_.insert(std::string_view(token).substr(prefix_.size()), id);
        }
        const std::string unknownPath = memberPath(path, "unk_token");
        const std::string& unknownName = requireString(requiredMember(object, "unk_token", path), unknownPath);
        const auto unknown = words_.find(unknownName);
        if (!unknown)
            invalidFile("the unknown token \"" + unknownName + "\" of " + path + " is not in its vocabulary");
        unknown_ = *unknown;
    }

    void tokenize(std::string_view piece, std::vector<TokenId>& ids, ModelScratch& scratch) const override
    {
        if (codePointCount(piece) > maxCharacters_) {
            ids.push_back(unknown_);
            return;
        }
        std::vector<TokenId>& found = scratch.ids;
        found.clear();
        std::size_t start = 0;
        while (start < piece.size()) {
            const TokenTable& entries = start == 0 ? words_ : continuations_;
            std::size_t end = piece.size();
            std::optional<TokenId> id;
            while (end > start) {
                id = entries.find(piece.substr(start, end - start));
                if (id)
                    break;
                do
                    --end;
                while (end > start && (static_cast<unsigned char>(piece[end]) & 0xC0) == 0x80);
            }
            if (!id) {
                ids.push_back(unknown_);
                return;
            }
            found.push_back(*id);
            start = end;
        }
        ids.insert(ids.end(), found.begin(), found.end());
    }

    std::optional<TokenId> tokenId(std::string_view token) const override { return words_.find(token); }

    std::optional<TokenId> unknownTokenId() const override { return unknown_; }

private:
    TokenTable words_;
    TokenTable continuations_; // entries that begin with the prefix, without it
    std::string prefix_;
    std::size_t maxCharacters_ = 100;
    TokenId unknown_ = 0;
};

} // namespace

std::unique_ptr<Model> makeModel(const Json& object, bool byteLevel)
{
    const std::string path = "model";
    requireObject(object, path);
    // Older files leave the type out; the members tell.
    std::string type;
    if (member(object, "type"))
        type = componentType(object, path);
    else if (member(object, "merges"))
        type = "BPE";
    else if (member(object, "continuing_subword_prefix") || member(object, "max_input_chars_per_word"))
        type = "WordPiece";
    else
        invalidFile("model has no \"type\"");

    if (type == "BPE") {
        if (!byteLevel)
            unsupported("a BPE model without a byte-level pre-tokenizer");
        return std::make_unique<BytePairEncoding>(object, path);
    }
    if (type == "WordPiece")
        return std::make_unique<WordPiece>(object, path);
    unsupported("the model \"" + type + "\"");
}

// ---- TokenTable -------------------------------------------------------------------------------

std::uint64_t TokenTable::hashOf(std::string_view token) noexcept
{
    return std::hash<std::string_view>{}(token);
}

void TokenTable::reserve(std::size_t count)
{
    std::size_t capacity = 16;
    while (capacity < count + count / 2)
        capacity *= 2;
    if (capacity > slots_.size())
        grow(capacity);
}

// The slot that holds `token`, or the empty slot where it would go.
std::size_t TokenTable::locate(std::string_view token, std::uint64_t hash) const noexcept
{
    const std::size_t mask = slots_.size() - 1;
    const auto tag = std::uint32_t(hash >> 32);
    for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.id < 0)
            return i;
        if (slot.tag == tag && slot.length == token.size()
            && std::memcmp(text_.data() + slot.offset, token.data(), token.size()) == 0)
            return i;
    }
}

void TokenTable::grow(std::size_t capacity)
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    for (const Slot& slot : old) {
        if (slot.id < 0)
            continue;
        const std::uint64_t hash = hashOf(std::string_view(text_).substr(slot.offset, slot.length));
        std::size_t i = std::size_t(hash) & (capacity - 1);
        while (slots_[i].id >= 0)
            i = (i + 1) & (capacity - 1);
        slots_[i] = slot;
    }
}

bool TokenTable::insert(std::string_view token, TokenId id)
{
    if ((count_ + 1) * 3 > slots_.size() * 2)
        grow(std::max<std::size_t>(16, slots_.size() * 2));
    const std::uint64_t hash = hashOf(token);
    Slot& slot = slots_[locate(token, hash)];
    if (slot.id >= 0)
        return false;
    if (text_.size() + token.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("token table");
    slot = Slot{std::uint32_t(hash >> 32), std::uint32_t(text_.size()), std::uint32_t(token.size()), id};
    text_.append(token);
    ++count_;
    return true;
}

void TokenTable::assign(std::string_view token, TokenId id)
{
    if (!insert(token, id))
        slots_[locate(token, hashOf(token))].id = id;
}

std::optional<TokenId> TokenTable::find(std::string_view token) const noexcept
{
    if (slots_.empty())
        return std::nullopt;
    const Slot& slot = slots_[locate(token, hashOf(token))];
    if (slot.id < 0)
        return std::nullopt;
    return slot.id;
}

// ---- PreTokenCache ----------------------------------------------------------------------------

std::uint64_t PreTokenCache::hash(std::string_view key) noexcept
{
    return std::hash<std::string_view>{}(key);
}

bool PreTokenCache::append(std::string_view key, std::uint64_t hash, std::vector<TokenId>& out) const
{
    if (slots_.empty())
        return false;
    const std::size_t mask = capacity - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.keyLength == 0)
            return false;
        if (slot.hash == hash && slot.keyLength == key.size()
            && std::memcmp(keys_.data() + slot.keyOffset, key.data(), key.size()) == 0) {
            out.insert(out.end(), ids_.begin() + slot.idOffset, ids_.begin() + slot.idOffset + slot.idCount);
            return true;
        }
    }
}

void PreTokenCache::insert(std::string_view key, std::uint64_t hash, const TokenId* ids, std::size_t count)
{
    if (key.empty() || key.size() > maxKeyLength || count > std::numeric_limits<std::uint16_t>::max())
        return;
    if (slots_.empty()) {
        slots_.resize(capacity);
    } else if (count_ >= maxEntries) {
        // Full: start over rather than track what was used last; the words that matter come
        // back within a few sentences.
        std::fill(slots_.begin(), slots_.end(), Slot{});
        keys_.clear();
        ids_.clear();
        count_ = 0;
    }
    const std::size_t mask = capacity - 1;
    std::size_t i = hash & mask;
    while (slots_[i].keyLength != 0)
        i = (i + 1) & mask;
    slots_[i] =
        Slot{hash, std::uint32_t(keys_.size()), std::uint32_t(ids_.size()), std::uint16_t(key.size()), std::uint16_t(count)};
    keys_.append(key);
    ids_.insert(ids_.end(), ids, ids + count);
    ++count_;
}

} // namespace vx::tokenization
