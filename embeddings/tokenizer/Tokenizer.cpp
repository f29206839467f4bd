// The tokenizer: the checked reading of the tokenizer files, added tokens, post-processors and
// the encoding pipeline (added tokens, normalizer, pre-tokenizer, model, post-processor).
#include "embeddings/tokenizer/Tokenizer.h"

#include "embeddings/tokenizer/Components.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace vx {
namespace tokenization {

// ---- Reading the tokenizer file --------------------------------------------------------------

namespace {

QString fromStd(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

const char* jsonTypeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::boolean:
        return "a Boolean";
    case Json::value_t::binary:
        return "binary data";
    case Json::value_t::discarded:
        return "nothing";
    default:
        return "a number";
    }
}

[[noreturn]] void wrongType(const Json& value, std::string_view path, const char* expected)
{
    invalidFile(std::string(path) + " must be " + expected + ", not " + jsonTypeName(value));
}

} // namespace

void invalidFile(const std::string& what)
{
    throw TokenizerError(QStringLiteral("The tokenizer file is not valid: %1.").arg(fromStd(what)));
}

void unsupported(const std::string& what)
{
    throw TokenizerError(QStringLiteral("The tokenizer file uses %1, which is not supported.").arg(fromStd(what)));
}

std::string memberPath(std::string_view path, std::string_view key)
{
    std::string result(path);
    if (!result.empty())
        result += '.';
    result += key;
    return result;
}

const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json& requiredMember(const Json& object, std::string_view key, std::string_view path)
{
    const Json* value = member(object, key);
    if (!value)
        invalidFile(memberPath(path, key) + " is missing");
    return *value;
}

const Json& requireObject(const Json& value, std::string_view path)
{
    if (!value.is_object())
        wrongType(value, path, "an object");
    return value;
}

const Json& requireArray(const Json& value, std::string_view path)
{
    if (!value.is_array())
        wrongType(value, path, "an array");
    return value;
}

const std::string& requireString(const Json& value, std::string_view path)
{
    if (!value.is_string())
        wrongType(value, path, "a text");
    return value.get_ref<const std::string&>();
}

bool optionalBool(const Json& object, std::string_view key, std::string_view path, bool fallback)
{
    const Json* value = member(object, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        wrongType(*value, memberPath(path, key), "true or false");
    return value->get<bool>();
}

std::optional<std::string> optionalString(const Json& object, std::string_view key, std::string_view path)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    return requireString(*value, memberPath(path, key));
}

TokenId requireTokenId(const Json& value, std::string_view path)
{
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<TokenId>::max()))
        return TokenId(value.get<std::uint64_t>());
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0
        && value.get<std::int64_t>() <= std::numeric_limits<TokenId>::max())
        return TokenId(value.get<std::int64_t>());
    invalidFile(std::string(path) + " must be a token id (a whole number from 0 to 2147483647)");
}

const std::string& componentType(const Json& object, std::string_view path)
{
    return requireString(requiredMember(object, "type", path), memberPath(path, "type"));
}

// ---- Added tokens -----------------------------------------------------------------------------

namespace {

struct AddedToken {
    std::string content;
    TokenId id;
    bool singleWord;
    bool leftStrip;
    bool rightStrip;
};

// Finds added tokens in text, leftmost first and the longest at a position, and cuts the text
// around them. The tokens are kept in a byte trie, so a file with thousands of added tokens
// costs no more per character than one with a few.
class AddedTokenMatcher {
public:
    bool empty() const { return tokens_.empty(); }

    void add(AddedToken token)
    {
        if (token.content.empty())
            return;
        std::uint32_t node = 0;
        for (const char c : token.content) {
            const auto byte = static_cast<unsigned char>(c);
            const std::uint32_t child = childOf(node, byte);
            if (child != noNode) {
                node = child;
                continue;
            }
            nodes_.push_back(Node{});
            const auto created = std::uint32_t(nodes_.size() - 1);
            nodes_[node].edges.push_back({byte, created});
            node = created;
        }
        startsToken_[static_cast<unsigned char>(token.content[0])] = true;
        if (nodes_[node].token >= 0) {
            tokens_[std::size_t(nodes_[node].token)] = std::move(token); // the same text again: the later counts
            return;
        }
        nodes_[node].token = std::int32_t(tokens_.size());
        tokens_.push_back(std::move(token));
    }

    void split(std::string_view text, PieceSink onText, FunctionRef<void(TokenId)> onToken) const
    {
        const std::size_t length = text.size();
        std::size_t emitted = 0;
        std::size_t position = 0;
        while (position < length) {
            if (!startsToken_[static_cast<unsigned char>(text[position])]) {
                ++position;
                continue;
            }
            const AddedToken* found = longestAt(text, position);
            if (!found) {
                ++position;
                continue;
            }
            std::size_t start = position;
            std::size_t stop = position + found->content.size();
            if (found->singleWord && !standsAlone(text, start, stop)) {
                position = stop; // the text inside a refused match is not searched again
                continue;
            }
            if (found->leftStrip) {
                while (start > emitted && isWhitespace(previousCodePoint(text.data() + start))) {
                    do
                        --start;
                    while ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
                }
            }
            if (found->rightStrip) {
                while (stop < length) {
                    const char* p = text.data() + stop;
                    if (!isWhitespace(nextCodePoint(p)))
                        break;
                    stop = std::size_t(p - text.data());
                }
            }
            if (start > emitted)
                onText(text.substr(emitted, start - emitted));
            onToken(found->id);
            emitted = stop;
            position = stop;
        }
        if (length > emitted)
            onText(text.substr(emitted));
    }

private:
    static constexpr std::uint32_t noNode = ~std::uint32_t(0);

    struct Node {
        std::vector<std::pair<unsigned char, std::uint32_t>> edges;
        std::int32_t token = -1;
    };

    std::uint32_t childOf(std::uint32_t node, unsigned char byte) const
    {
        for (const auto& [edge, child] : nodes_[node].edges) {
            if (edge == byte)
                return child;
        }
        return noNode;
    }

    const AddedToken* longestAt(std::string_view text, std::size_t position) const
    {
        const AddedToken* found = nullptr;
        std::uint32_t node = 0;
        for (std::size_t i = position; i < text.size(); ++i) {
            node = childOf(node, static_cast<unsigned char>(text[i]));
            if (node == noNode)
                break;
            if (nodes_[node].token >= 0)
                found = &tokens_[std::size_t(nodes_[node].token)];
        }
        return found;
    }

    static bool standsAlone(std::string_view text, std::size_t start, std::size_t stop)
    {
        if (start > 0 && isWordCharacter(previousCodePoint(text.data() + start)))
            return false;
        if (stop < text.size()) {
            const char* p = text.data() + stop;
            if (isWordCharacter(nextCodePoint(p)))
                return false;
        }
        return true;
    }

    std::vector<AddedToken> tokens_;
    std::vector<Node> nodes_{Node{}};
    std::array<bool, 256> startsToken_{};
};

// ---- Post-processors --------------------------------------------------------------------------

// The "single" template: special tokens around the sequence.
class TemplateProcessing final : public PostProcessor {
public:
    struct Item {
        bool isSequence;
        std::vector<TokenId> ids;
    };

    explicit TemplateProcessing(std::vector<Item> items) : items_(std::move(items)) {}

    void process(std::vector<TokenId>& ids, bool addSpecialTokens) const override
    {
        if (!addSpecialTokens)
            return;
        std::vector<TokenId> result;
        std::size_t size = 0;
        for (const Item& item : items_)
            size += item.isSequence ? ids.size() : item.ids.size();
        result.reserve(size);
        for (const Item& item : items_) {
            const auto& source = item.isSequence ? ids : item.ids;
            result.insert(result.end(), source.begin(), source.end());
        }
        ids = std::move(result);
    }

private:
    std::vector<Item> items_;
};

// The processors whose only effect on ids is offsets or nothing (byte-level offset trimming).
class NoPostProcessing final : public PostProcessor {
public:
    void process(std::vector<TokenId>&, bool) const override {}
};

class SequencePostProcessor final : public PostProcessor {
public:
    explicit SequencePostProcessor(std::vector<std::unique_ptr<PostProcessor>> processors)
        : processors_(std::move(processors))
    {
    }

    void process(std::vector<TokenId>& ids, bool addSpecialTokens) const override
    {
        for (const auto& processor : processors_)
            processor->process(ids, addSpecialTokens);
    }

private:
    std::vector<std::unique_ptr<PostProcessor>> processors_;
};

std::unique_ptr<PostProcessor> makeTemplate(const Json& object, std::string_view path)
{
    const std::string singlePath = memberPath(path, "single");
    const Json& single = requireArray(requiredMember(object, "single", path), singlePath);
    const Json* specialTokens = member(object, "special_tokens");
    const std::string specialPath = memberPath(path, "special_tokens");
    if (specialTokens)
        requireObject(*specialTokens, specialPath);
    std::vector<TemplateProcessing::Item> items;
    for (std::size_t i = 0; i < single.size(); ++i) {
        const std::string itemPath = singlePath + "[" + std::to_string(i) + "]";
        const Json& item = requireObject(single[i], itemPath);
        if (const Json* sequence = member(item, "Sequence")) {
            const std::string sequencePath = memberPath(itemPath, "Sequence");
            const std::string& name = requireString(
                requiredMember(requireObject(*sequence, sequencePath), "id", sequencePath), memberPath(sequencePath, "id"));
            if (name != "A")
                invalidFile(itemPath + " names the sequence \"" + name + "\" in a template of one sequence");
            items.push_back({true, {}});
        } else if (const Json* special = member(item, "SpecialToken")) {
            const std::string tokenPath = memberPath(itemPath, "SpecialToken");
            const std::string& name = requireString(requiredMember(requireObject(*special, tokenPath), "id", tokenPath),
                                                    memberPath(tokenPath, "id"));
            const Json* definition = specialTokens ? member(*specialTokens, name) : nullptr;
            if (!definition)
                invalidFile(itemPath + " names the special token \"" + name + "\", which " + specialPath + " lacks");
            const std::string definitionPath = specialPath + "[\"" + name + "\"]";
            const std::string idsPath = memberPath(definitionPath, "ids");
            const Json& ids =
                requireArray(requiredMember(requireObject(*definition, definitionPath), "ids", definitionPath), idsPath);
            TemplateProcessing::Item tokenItem{false, {}};
            for (std::size_t j = 0; j < ids.size(); ++j)
                tokenItem.ids.push_back(requireTokenId(ids[j], idsPath + "[" + std::to_string(j) + "]"));
            items.push_back(std::move(tokenItem));
        } else {
            invalidFile(itemPath + " is neither a sequence nor a special token");
        }
    }
    return std::make_unique<TemplateProcessing>(std::move(items));
}

// BERT's and RoBERTa's processors: a ["token", id] pair before and after the sequence.
std::unique_ptr<PostProcessor> makeSurrounding(const Json& object, std::string_view path)
{
    auto tokenOf = [&](const char* key) {
        const std::string keyPath = memberPath(path, key);
        const Json& pair = requireArray(requiredMember(object, key, path), keyPath);
        if (pair.size() != 2)
            invalidFile(keyPath + " must be a token and its id");
        requireString(pair[0], keyPath + "[0]");
        return requireTokenId(pair[1], keyPath + "[1]");
    };
    const TokenId cls = tokenOf("cls");
    const TokenId sep = tokenOf("sep");
    return std::make_unique<TemplateProcessing>(
        std::vector<TemplateProcessing::Item>{{false, {cls}}, {true, {}}, {false, {sep}}});
}

} // namespace

std::unique_ptr<PostProcessor> makePostProcessor(const Json& object, std::string_view path)
{
    requireObject(object, path);
    const std::string& type = componentType(object, path);
    if (type == "TemplateProcessing")
        return makeTemplate(object, path);
    if (type == "BertProcessing" || type == "RobertaProcessing")
        return makeSurrounding(object, path);
    if (type == "ByteLevel")
        return std::make_unique<NoPostProcessing>();
    if (type == "Sequence") {
        const std::string listPath = memberPath(path, "processors");
        const Json& list = requireArray(requiredMember(object, "processors", path), listPath);
        std::vector<std::unique_ptr<PostProcessor>> processors;
        for (std::size_t i = 0; i < list.size(); ++i)
            processors.push_back(makePostProcessor(list[i], listPath + "[" + std::to_string(i) + "]"));
        return std::make_unique<SequencePostProcessor>(std::move(processors));
    }
    unsupported("the post-processor \"" + type + "\"");
}

} // namespace tokenization

// ---- Tokenizer --------------------------------------------------------------------------------

using namespace tokenization;

namespace {

// Working memory of encoding calls, kept between them.
struct EncodingState {
    std::string normalized;
    ModelScratch scratch;
    PreTokenCache cache;
};

[[noreturn]] void invalidConfiguration(const QString& what)
{
    throw TokenizerError(QStringLiteral("The tokenizer configuration is not valid: %1.").arg(what));
}

// A special token of the configuration: a text, a token object with its "content", or absent.
std::optional<std::string> configuredToken(const Json& configuration, const char* key)
{
    const Json* value = member(configuration, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    if (value->is_object()) {
        const Json* content = member(*value, "content");
        if (content && content->is_string())
            return content->get<std::string>();
    }
    invalidConfiguration(
        QStringLiteral("\"%1\" must be a text or a token object with a \"content\" text").arg(QLatin1String(key)));
}

} // namespace

struct Tokenizer::Implementation {
    std::unique_ptr<Normalizer> normalizer;
    std::unique_ptr<PreTokenizer> preTokenizer;
    std::unique_ptr<Model> model;
    std::unique_ptr<PostProcessor> postProcessor;
    AddedTokenMatcher rawAddedTokens;        // matched in the text as given
    AddedTokenMatcher normalizedAddedTokens; // matched after normalization
    TokenTable addedTokenIds;
    std::optional<TokenId> bos;
    std::optional<TokenId> eos;
    std::optional<TokenId> unknown;

    mutable std::mutex stateMutex;
    mutable EncodingState state;

    std::optional<TokenId> tokenId(std::string_view token) const
    {
        if (const auto id = addedTokenIds.find(token))
            return id;
        return model->tokenId(token);
    }

    void readAddedTokens(const Json& data)
    {
        const Json* list = member(data, "added_tokens");
        if (!list)
            return;
        requireArray(*list, "added_tokens");
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string path = "added_tokens[" + std::to_string(i) + "]";
            const Json& entry = requireObject((*list)[i], path);
            AddedToken token;
            token.content = requireString(requiredMember(entry, "content", path), memberPath(path, "content"));
            if (!isValidUTF8(token.content))
                invalidFile(memberPath(path, "content") + " is not valid UTF-8");
            token.id = requireTokenId(requiredMember(entry, "id", path), memberPath(path, "id"));
            token.singleWord = optionalBool(entry, "single_word", path, false);
            token.leftStrip = optionalBool(entry, "lstrip", path, false);
            token.rightStrip = optionalBool(entry, "rstrip", path, false);
            const bool special = optionalBool(entry, "special", path, false);
            const bool normalized = optionalBool(entry, "normalized", path, !special);
            addedTokenIds.assign(token.content, token.id);
            if (normalized && normalizer) {
                std::string buffer;
                token.content = std::string(normalizer->normalize(token.content, buffer));
                normalizedAddedTokens.add(std::move(token));
            } else {
                rawAddedTokens.add(std::move(token));
            }
        }
    }

    std::vector<TokenId> encode(std::string_view text, bool addSpecialTokens, std::optional<std::size_t> maxLength) const
    {
        // Overlapping calls get working memory of their own and leave the cache alone.
        std::unique_lock lock(stateMutex, std::try_to_lock);
        std::optional<EncodingState> ownState;
        EncodingState& work = lock.owns_lock() ? state : ownState.emplace();
        const bool useCache = lock.owns_lock();

        std::vector<TokenId> ids;
        ids.reserve(text.size() / 4 + 4);
        auto toModel = [&](std::string_view piece) {
            if (!useCache || piece.size() > PreTokenCache::maxKeyLength) {
                model->tokenize(piece, ids, work.scratch);
                return;
            }
            const std::uint64_t hash = PreTokenCache::hash(piece);
            if (work.cache.append(piece, hash, ids))
                return;
            const std::size_t before = ids.size();
            model->tokenize(piece, ids, work.scratch);
            work.cache.insert(piece, hash, ids.data() + before, ids.size() - before);
        };
        auto preTokenize = [&](std::string_view piece) {
            if (preTokenizer)
                preTokenizer->split(piece, toModel);
            else if (!piece.empty())
                toModel(piece);
        };
        auto addToken = [&](TokenId id) { ids.push_back(id); };
        auto normalizeAndSplit = [&](std::string_view segment) {
            const std::string_view normalized = normalizer ? normalizer->normalize(segment, work.normalized) : segment;
            if (normalizedAddedTokens.empty())
                preTokenize(normalized);
            else
                normalizedAddedTokens.split(normalized, preTokenize, addToken);
        };
        if (rawAddedTokens.empty())
            normalizeAndSplit(text);
        else
            rawAddedTokens.split(text, normalizeAndSplit, addToken);

        if (maxLength) {
            // What the post-processor adds around any sequence.
            std::vector<TokenId> added;
            if (postProcessor)
                postProcessor->process(added, addSpecialTokens);
            const std::size_t room = *maxLength > added.size() ? *maxLength - added.size() : 0;
            if (ids.size() > room)
                ids.resize(room);
        }
        if (postProcessor)
            postProcessor->process(ids, addSpecialTokens);
        return ids;
    }
};

Tokenizer::Tokenizer(const Json& tokenizerConfiguration, const Json& tokenizerData) : d_(std::make_unique<Implementation>())
{
    if (!tokenizerData.is_object())
        invalidFile("it must be a JSON object");
    if (!tokenizerConfiguration.is_object())
        invalidConfiguration(QStringLiteral("it must be a JSON object"));

    if (const Json* normalizer = member(tokenizerData, "normalizer"))
        d_->normalizer = makeNormalizer(*normalizer, "normalizer");
    if (const Json* preTokenizer = member(tokenizerData, "pre_tokenizer"))
        d_->preTokenizer = makePreTokenizer(*preTokenizer, "pre_tokenizer");
    d_->model = makeModel(requiredMember(tokenizerData, "model", ""), d_->preTokenizer && d_->preTokenizer->isByteLevel());
    if (const Json* postProcessor = member(tokenizerData, "post_processor"))
        d_->postProcessor = makePostProcessor(*postProcessor, "post_processor");
    d_->readAddedTokens(tokenizerData);

    auto configured = [&](const char* key) -> std::optional<TokenId> {
        const auto name = configuredToken(tokenizerConfiguration, key);
        return name ? d_->tokenId(*name) : std::nullopt;
    };
    d_->bos = configured("bos_token");
    d_->eos = configured("eos_token");
    d_->unknown = configured("unk_token");
    if (!d_->unknown)
        d_->unknown = d_->model->unknownTokenId();
}

Tokenizer::~Tokenizer() = default;
Tokenizer::Tokenizer(Tokenizer&&) noexcept = default;
Tokenizer& Tokenizer::operator=(Tokenizer&&) noexcept = default;

std::vector<Tokenizer::TokenId> Tokenizer::encode(const QString& text, bool addSpecialTokens,
                                                  std::optional<std::size_t> maxLength) const
{
    // Qt writes a lone surrogate as '?', so this is always valid UTF-8.
    const QByteArray utf8 = text.toUtf8();
    return d_->encode(std::string_view(utf8.constData(), std::size_t(utf8.size())), addSpecialTokens, maxLength);
}

std::vector<Tokenizer::TokenId> Tokenizer::encode(std::string_view utf8Text, bool addSpecialTokens,
                                                  std::optional<std::size_t> maxLength) const
{
    if (!isValidUTF8(utf8Text))
        throw TokenizerError(QStringLiteral("The text to tokenize is not valid UTF-8."));
    return d_->encode(utf8Text, addSpecialTokens, maxLength);
}

std::optional<Tokenizer::TokenId> Tokenizer::tokenId(std::string_view token) const
{
    return d_->tokenId(token);
}

std::optional<Tokenizer::TokenId> Tokenizer::bosTokenId() const
{
    return d_->bos;
}

std::optional<Tokenizer::TokenId> Tokenizer::eosTokenId() const
{
    return d_->eos;
}

std::optional<Tokenizer::TokenId> Tokenizer::unknownTokenId() const
{
    return d_->unknown;
}

} // namespace vx
