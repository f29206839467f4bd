// Pre-tokenizers: the split pattern of the tokenizer file (compiled with PCRE2), the byte-level
// stage, BERT's whitespace-and-punctuation split, and sequences of these.
#include "embeddings/tokenizer/Components.h"
#include "embeddings/tokenizer/Tokenizer.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <limits>
#include <memory>

namespace vx::tokenization {
namespace {

// The pattern comes from a downloaded file, so its matching is bounded: a match may take as
// many steps as the regular-expression engine of the file format's reference implementation
// allows by default (ten million), and its memory is capped.
constexpr std::size_t maxPatternLength = 16 * 1024;
constexpr std::uint32_t matchLimit = 10'000'000;
constexpr std::uint32_t depthLimit = 1'000'000;
constexpr std::uint32_t heapLimitKiB = 64 * 1024;
constexpr std::size_t jitStackStart = 32 * 1024;
constexpr std::size_t jitStackMax = 1024 * 1024;

// Per-thread matching state, so that one compiled pattern serves every thread.
struct ThreadMatchState {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    pcre2_jit_stack* jitStack = pcre2_jit_stack_create(jitStackStart, jitStackMax, nullptr);

    ~ThreadMatchState()
    {
        pcre2_jit_stack_free(jitStack);
        pcre2_match_data_free(data);
    }
};

ThreadMatchState& threadMatchState()
{
    thread_local ThreadMatchState state;
    if (!state.data)
        throw std::bad_alloc();
    return state;
}

pcre2_jit_stack* threadJITStack(void*)
{
    return threadMatchState().jitStack;
}

QString pcreMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    return length > 0 ? QString::fromUtf8(reinterpret_cast<const char*>(buffer), length) : QString::number(code);
}

// The pattern with \s and \S written as the Unicode White_Space property, which the tokenizer
// file format's reference implementations use: PCRE2's own \s also takes U+180E (Mongolian
// vowel separator), which would split Mongolian text differently. Text inside \Q...\E is
// literal and left alone.
std::string withUnicodeWhiteSpace(std::string_view pattern)
{
    std::string rewritten;
    rewritten.reserve(pattern.size() + 32);
    bool literal = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '\\' || i + 1 >= pattern.size()) {
            rewritten += c;
            continue;
        }
        if (literal) {
            // Only \E means anything inside \Q...\E; any other backslash is itself.
            rewritten += c;
            if (pattern[i + 1] == 'E') {
                rewritten += pattern[++i];
                literal = false;
            }
            continue;
        }
        const char next = pattern[++i];
        if (next == 's') {
            rewritten += "\\p{White_Space}";
        } else if (next == 'S') {
            rewritten += "\\P{White_Space}";
        } else {
            literal = next == 'Q';
            rewritten += c;
            rewritten += next;
        }
    }
    return rewritten;
}

// A regular expression of the tokenizer file.
class RegexPattern {
public:
    RegexPattern(std::string_view pattern, std::string_view path)
    {
        if (pattern.size() > maxPatternLength)
            invalidFile("the pattern " + std::string(path) + " is longer than " + std::to_string(maxPatternLength)
                        + " bytes");
        std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> compileContext(
            pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
        if (!compileContext)
            throw std::bad_alloc();
        // Each \s grows by the property's name when it is rewritten.
        pcre2_set_max_pattern_length(compileContext.get(), maxPatternLength * 8);
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        // Unicode classes for \s, \w and \d, as the reference implementation reads them; \C
        // could split a character, so it is refused.
        const std::string compiled = withUnicodeWhiteSpace(pattern);
        code_ =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(compiled.data()), compiled.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C, &errorCode, &errorOffset, compileContext.get());
        if (!code_)
            throw TokenizerError(QStringLiteral("The tokenizer file is not valid: the pattern %1 cannot be compiled "
                                                "(%2 at offset %3).")
                                     .arg(QString::fromUtf8(path.data(), qsizetype(path.size())), pcreMessage(errorCode))
                                     .arg(errorOffset));
        // JIT compilation only speeds matching up; without it the interpreter does the same.
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
        context_ = pcre2_match_context_create(nullptr);
        if (!context_) {
            pcre2_code_free(code_);
            throw std::bad_alloc();
        }
        pcre2_set_match_limit(context_, matchLimit);
        pcre2_set_depth_limit(context_, depthLimit);
        pcre2_set_heap_limit(context_, heapLimitKiB);
        pcre2_jit_stack_assign(context_, &threadJITStack, nullptr);
    }

    ~RegexPattern()
    {
        pcre2_match_context_free(context_);
        pcre2_code_free(code_);
    }

    RegexPattern(const RegexPattern&) = delete;
    RegexPattern& operator=(const RegexPattern&) = delete;

    // Calls found(start, end) for each match, left to right, empty ones included (the text
    // splits there too). After an empty match the search goes on one character further.
    template <typename F>
    void forEachMatch(std::string_view text, F&& found) const
    {
        ThreadMatchState& state = threadMatchState();
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
        const std::size_t length = text.size();
        std::size_t offset = 0;
        while (offset <= length) {
            const int rc = pcre2_match(code_, subject, length, offset, PCRE2_NO_UTF_CHECK, state.data, context_);
            if (rc == PCRE2_ERROR_NOMATCH)
                return;
            if (rc < 0)
                fail(rc);
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data);
            const std::size_t start = ovector[0];
            const std::size_t end = ovector[1];
            if (end < start || start < offset) // \K tricks; never in a real tokenizer file
                fail(PCRE2_ERROR_BADOFFSET);
            found(start, end);
            if (end > start) {
                offset = end;
            } else {
                if (start >= length)
                    return;
                offset = start + sequenceLength(static_cast<unsigned char>(text[start]));
            }
        }
    }

private:
    [[noreturn]] static void fail(int rc)
    {
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT
            || rc == PCRE2_ERROR_JIT_STACKLIMIT)
            throw TokenizerError(QStringLiteral("The tokenizer's split pattern needs too many steps for this text (%1).")
                                     .arg(pcreMessage(rc)));
        throw TokenizerError(QStringLiteral("The tokenizer's split pattern failed on this text (%1).").arg(pcreMessage(rc)));
    }

    pcre2_code* code_ = nullptr;
    pcre2_match_context* context_ = nullptr;
};

// What a split pattern finds: a regular expression or a literal text.
class SplitPattern {
public:
    static SplitPattern regex(std::string_view pattern, std::string_view path)
    {
        SplitPattern result;
        result.regex_ = std::make_unique<RegexPattern>(pattern, path);
        return result;
    }

    static SplitPattern literal(std::string text)
    {
        SplitPattern result;
        result.literal_ = std::move(text);
        return result;
    }

    template <typename F>
    void forEachMatch(std::string_view text, F&& found) const
    {
        if (regex_) {
            regex_->forEachMatch(text, found);
            return;
        }
        if (literal_.empty())
            return;
        std::size_t from = 0;
        while (true) {
            const std::size_t at = text.find(literal_, from);
            if (at == std::string_view::npos)
                return;
            found(at, at + literal_.size());
            from = at + literal_.size();
        }
    }

private:
    std::unique_ptr<RegexPattern> regex_;
    std::string literal_;
};

enum class SplitBehavior { removed, isolated, mergedWithPrevious, mergedWithNext, contiguous };

// Cuts text at the pattern's matches; the behaviour says what becomes of the matches.
class SplitPreTokenizer final : public PreTokenizer {
public:
    SplitPreTokenizer(SplitPattern pattern, SplitBehavior behavior, bool invert)
        : pattern_(std::move(pattern))
        , behavior_(behavior)
        , invert_(invert)
    {
    }

    void split(std::string_view text, PieceSink emit) const override
    {
        // Matches and the gaps between them, in order; `invert` swaps which is which.
        auto forEachPart = [&](auto&& part) {
            std::size_t previous = 0;
            pattern_.forEachMatch(text, [&](std::size_t start, std::size_t end) {
                if (previous < start)
                    part(previous, start, invert_);
                part(start, end, !invert_);
                previous = end;
            });
            if (previous < text.size())
                part(previous, text.size(), invert_);
        };
        auto emitRange = [&](std::size_t start, std::size_t end) {
            if (end > start)
                emit(text.substr(start, end - start));
        };

        switch (behavior_) {
        case SplitBehavior::isolated:
            forEachPart([&](std::size_t start, std::size_t end, bool) { emitRange(start, end); });
            return;
        case SplitBehavior::removed:
            forEachPart([&](std::size_t start, std::size_t end, bool isMatch) {
                if (!isMatch)
                    emitRange(start, end);
            });
            return;
        default:
            break;
        }

        // The merging behaviours look at neighbours: gather the parts first.
        struct Part {
            std::size_t start;
            std::size_t end;
            bool isMatch;
        };
        std::vector<Part> parts;
        forEachPart([&](std::size_t start, std::size_t end, bool isMatch) { parts.push_back({start, end, isMatch}); });
        std::vector<Part> merged;
        merged.reserve(parts.size());
        bool previousMatch = false;
        switch (behavior_) {
        case SplitBehavior::mergedWithPrevious:
            for (const Part& part : parts) {
                if (part.isMatch && !previousMatch && !merged.empty())
                    merged.back().end = part.end;
                else
                    merged.push_back(part);
                previousMatch = part.isMatch;
            }
            break;
        case SplitBehavior::mergedWithNext:
            for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
                if (it->isMatch && !previousMatch && !merged.empty())
                    merged.back().start = it->start;
                else
                    merged.push_back(*it);
                previousMatch = it->isMatch;
            }
            std::reverse(merged.begin(), merged.end());
            break;
        case SplitBehavior::contiguous:
            for (const Part& part : parts) {
                if (part.isMatch == previousMatch && !merged.empty())
                    merged.back().end = part.end;
                else
                    merged.push_back(part);
                previousMatch = part.isMatch;
            }
            break;
        default:
            break;
        }
        for (const Part& part : merged)
            emitRange(part.start, part.end);
    }

private:
    SplitPattern pattern_;
    SplitBehavior behavior_;
    bool invert_;
};

// The pattern GPT-2 splits text with before its byte-level BPE.
constexpr std::string_view gpt2Pattern = R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

// The byte-level stage. The mapping of bytes onto the byte-level alphabet is not done here:
// the model's vocabulary is decoded into bytes instead, so text stays UTF-8 bytes throughout.
class ByteLevelPreTokenizer final : public PreTokenizer {
public:
    ByteLevelPreTokenizer(bool addPrefixSpace, bool useRegex) : addPrefixSpace_(addPrefixSpace)
    {
        if (useRegex)
            split_ = std::make_unique<SplitPreTokenizer>(SplitPattern::regex(gpt2Pattern, "of GPT-2"),
                                                         SplitBehavior::isolated, false);
    }

    void split(std::string_view text, PieceSink emit) const override
    {
        if (addPrefixSpace_ && !text.starts_with(' ')) {
            constexpr std::size_t inlineSize = 256;
            char inlineBuffer[inlineSize];
            std::string heapBuffer;
            char* prefixed = inlineBuffer;
            if (text.size() + 1 > inlineSize) {
                heapBuffer.resize(text.size() + 1);
                prefixed = heapBuffer.data();
            }
            prefixed[0] = ' ';
            std::memcpy(prefixed + 1, text.data(), text.size());
            splitPrefixed(std::string_view(prefixed, text.size() + 1), emit);
            return;
        }
        splitPrefixed(text, emit);
    }

    bool isByteLevel() const override { return true; }

private:
    void splitPrefixed(std::string_view text, PieceSink emit) const
    {
        if (split_)
            split_->split(text, emit);
        else if (!text.empty())
            emit(text);
    }

    bool addPrefixSpace_;
    std::unique_ptr<SplitPreTokenizer> split_;
};

// BERT's pre-tokenizer: whitespace separates words and goes; every punctuation character is a
// word of its own.
class BertPreTokenizer final : public PreTokenizer {
public:
    void split(std::string_view text, PieceSink emit) const override
    {
        const char* begin = text.data();
        const char* p = begin;
        const char* end = begin + text.size();
        const char* wordStart = p;
        while (p < end) {
            const char* start = p;
            const char32_t c = nextCodePoint(p);
            const bool space = isWhitespace(c);
            if (!space && !isBertPunctuation(c))
                continue;
            if (start > wordStart)
                emit(std::string_view(wordStart, std::size_t(start - wordStart)));
            if (!space)
                emit(std::string_view(start, std::size_t(p - start)));
            wordStart = p;
        }
        if (end > wordStart)
            emit(std::string_view(wordStart, std::size_t(end - wordStart)));
    }

private:
    static bool isBertPunctuation(char32_t c)
    {
        if (c < 0x80)
            return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60)
                   || (c >= 0x7B && c <= 0x7E);
        return isPunctuation(c);
    }
};

class SequencePreTokenizer final : public PreTokenizer {
public:
    explicit SequencePreTokenizer(std::vector<std::unique_ptr<PreTokenizer>> stages) : stages_(std::move(stages)) {}

    void split(std::string_view text, PieceSink emit) const override { splitFrom(0, text, emit); }

    bool isByteLevel() const override
    {
        for (const auto& stage : stages_) {
            if (stage->isByteLevel())
                return true;
        }
        return false;
    }

private:
    void splitFrom(std::size_t stage, std::string_view text, PieceSink emit) const
    {
        if (stage == stages_.size()) {
            emit(text);
            return;
        }
        stages_[stage]->split(text, [&](std::string_view piece) { splitFrom(stage + 1, piece, emit); });
    }

    std::vector<std::unique_ptr<PreTokenizer>> stages_;
};

SplitBehavior splitBehavior(const Json& object, std::string_view path)
{
    const std::string behaviorPath = memberPath(path, "behavior");
    const std::string& name = requireString(requiredMember(object, "behavior", path), behaviorPath);
    if (name == "Removed")
        return SplitBehavior::removed;
    if (name == "Isolated")
        return SplitBehavior::isolated;
    if (name == "MergedWithPrevious")
        return SplitBehavior::mergedWithPrevious;
    if (name == "MergedWithNext")
        return SplitBehavior::mergedWithNext;
    if (name == "Contiguous")
        return SplitBehavior::contiguous;
    invalidFile(behaviorPath + " names no known behaviour (\"" + name + "\")");
}

SplitPattern splitPattern(const Json& object, std::string_view path)
{
    const std::string patternPath = memberPath(path, "pattern");
    const Json& pattern = requireObject(requiredMember(object, "pattern", path), patternPath);
    if (const Json* regex = member(pattern, "Regex"))
        return SplitPattern::regex(requireString(*regex, memberPath(patternPath, "Regex")), patternPath);
    if (const Json* literal = member(pattern, "String"))
        return SplitPattern::literal(requireString(*literal, memberPath(patternPath, "String")));
    invalidFile(patternPath + " has neither \"Regex\" nor \"String\"");
}

} // namespace

std::unique_ptr<PreTokenizer> makePreTokenizer(const Json& object, std::string_view path)
{
    requireObject(object, path);
    const std::string& type = componentType(object, path);
    if (type == "Split")
        return std::make_unique<SplitPreTokenizer>(splitPattern(object, path), splitBehavior(object, path),
                                                   optionalBool(object, "invert", path, false));
    if (type == "ByteLevel")
        return std::make_unique<ByteLevelPreTokenizer>(optionalBool(object, "add_prefix_space", path, true),
                                                       optionalBool(object, "use_regex", path, true));
    if (type == "BertPreTokenizer")
        return std::make_unique<BertPreTokenizer>();
    if (type == "Sequence") {
        const std::string listPath = memberPath(path, "pretokenizers");
        const Json& list = requireArray(requiredMember(object, "pretokenizers", path), listPath);
        std::vector<std::unique_ptr<PreTokenizer>> stages;
        for (std::size_t i = 0; i < list.size(); ++i)
            stages.push_back(makePreTokenizer(list[i], listPath + "[" + std::to_string(i) + "]"));
        return std::make_unique<SequencePreTokenizer>(std::move(stages));
    }
    unsupported("the pre-tokenizer \"" + type + "\"");
}

} // namespace vx::tokenization
