#pragma once

// UTF-8 and Unicode helpers of the tokenizer. Text inside the tokenizer is UTF-8 in
// std::string_view; it is checked once when it enters, so the helpers here trust it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace vx::tokenization {

// A non-owning reference to a callable, for the callbacks of the encoding loop (no allocation,
// unlike std::function). The callable must outlive the reference.
template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
        FunctionRef(F&& callable)
    noexcept // NOLINT: implicit on purpose, like a function pointer
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable))))
        , call_([](void* object, Args... args) -> R {
            return std::invoke(*static_cast<std::remove_reference_t<F>*>(object), std::forward<Args>(args)...);
        })
    {
    }

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

using PieceSink = FunctionRef<void(std::string_view)>;

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUTF8(std::string_view text) noexcept;

inline bool isASCII(std::string_view text) noexcept
{
    const char* p = text.data();
    const char* end = p + text.size();
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; p < end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

// Length of the sequence that starts with `lead` in valid UTF-8.
inline std::size_t sequenceLength(unsigned char lead) noexcept
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The code point at `p` in valid UTF-8; moves `p` past it.
inline char32_t nextCodePoint(const char*& p) noexcept
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const unsigned lead = u[0];
    if (lead < 0x80) {
        p += 1;
        return lead;
    }
    if (lead < 0xE0) {
        p += 2;
        return char32_t(((lead & 0x1F) << 6) | (u[1] & 0x3F));
    }
    if (lead < 0xF0) {
        p += 3;
        return char32_t(((lead & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F));
    }
    p += 4;
    return char32_t(((lead & 0x07) << 18) | ((u[1] & 0x3F) << 12) | ((u[2] & 0x3F) << 6) | (u[3] & 0x3F));
}

// The code point that ends at `end` in valid UTF-8 (at least one code point before it).
inline char32_t previousCodePoint(const char* end) noexcept
{
    const char* p = end - 1;
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80)
        --p;
    return nextCodePoint(p);
}

inline void appendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::size_t codePointCount(std::string_view text) noexcept;

// Unicode character classes, as the tokenizer files' reference implementation reads them.
bool isWhitespace(char32_t c) noexcept;       // the White_Space property
bool isControl(char32_t c) noexcept;          // general category C*, except tab, line feed, return
bool isPunctuation(char32_t c) noexcept;      // general category P*
bool isNonspacingMark(char32_t c) noexcept;   // general category Mn
bool isWordCharacter(char32_t c) noexcept;    // Unicode \w: alphabetic, marks, digits, connectors, joiners
bool isChineseCharacter(char32_t c) noexcept; // the CJK ideograph blocks BERT pads with spaces

// Appends the full lower-case mapping of `c` (one code point may become several).
void appendLowercase(std::string& out, char32_t c);

// Unicode normal forms. Each returns `text` itself when it is already in that form, else a view
// of `buffer` holding the normalized text.
std::string_view toNFC(std::string_view text, std::string& buffer);
std::string_view toNFD(std::string_view text, std::string& buffer);

// The reversible mapping of bytes onto printable characters that byte-level tokenizers write
// their vocabularies in ("Ġ" stands for a space).
struct ByteLevelAlphabet {
    // The byte a character stands for, or -1 for a character outside the alphabet.
    static int byteOf(char32_t c) noexcept;
    // Decodes a token written in the alphabet into its bytes; false when a character is outside.
    static bool decode(std::string_view token, std::string& bytes);
};

} // namespace vx::tokenization
