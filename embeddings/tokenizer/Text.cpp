// UTF-8, Unicode character classes and normal forms (through ICU), the byte-level alphabet, and
// the normalizers of the tokenizer file.
#include "embeddings/tokenizer/Components.h"
#include "embeddings/tokenizer/Tokenizer.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>

namespace vx::tokenization {

bool isValidUTF8(std::string_view text) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (!(word & 0x8080808080808080ull)) {
                p += 8;
                continue;
            }
        }
        const unsigned lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        if (lead < 0xC2 || lead > 0xF4)
            return false;
        const std::size_t length = sequenceLength(static_cast<unsigned char>(lead));
        if (std::size_t(end - p) < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        const unsigned second = p[1];
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90)
            || (lead == 0xF4 && second >= 0x90))
            return false;
        p += length;
    }
    return true;
}

std::size_t codePointCount(std::string_view text) noexcept
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

bool isWhitespace(char32_t c) noexcept
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(UChar32(c));
}

bool isControl(char32_t c) noexcept
{
    if (c == '\t' || c == '\n' || c == '\r')
        return false;
    return (U_GET_GC_MASK(UChar32(c)) & U_GC_C_MASK) != 0;
}

bool isPunctuation(char32_t c) noexcept
{
    return (U_GET_GC_MASK(UChar32(c)) & U_GC_P_MASK) != 0;
}

bool isNonspacingMark(char32_t c) noexcept
{
    return u_charType(UChar32(c)) == U_NON_SPACING_MARK;
}

bool isWordCharacter(char32_t c) noexcept
{
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)
           || (U_GET_GC_MASK(UChar32(c)) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0
           || u_hasBinaryProperty(UChar32(c), UCHAR_JOIN_CONTROL);
}

// The ranges as tokenizer files' reference implementation has them: its fifth range starts at
// U+2B920, where the original BERT list starts at U+2B820, and files were made with it.
bool isChineseCharacter(char32_t c) noexcept
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF)
           || (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B920 && c <= 0x2CEAF)
           || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

void appendLowercase(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
        return;
    }
    // The full mapping of the code point on its own: no context, so a lone capital sigma
    // becomes the ordinary small sigma, as a per-character lower-casing gives.
    UChar source[2];
    int32_t sourceLength = 0;
    U16_APPEND_UNSAFE(source, sourceLength, UChar32(c));
    UChar lowered[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(lowered, 8, source, sourceLength, "", &status);
    if (U_FAILURE(status) || length > 8) {
        appendUTF8(out, c);
        return;
    }
    for (int32_t i = 0; i < length;) {
        UChar32 lower;
        U16_NEXT_UNSAFE(lowered, i, lower);
        appendUTF8(out, char32_t(lower));
    }
}

namespace {

std::string_view normalizeWith(const icu::Normalizer2* (*instance)(UErrorCode&), std::string_view text, std::string& buffer)
{
    if (isASCII(text))
        return text; // ASCII is in every normal form
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = instance(status);
    if (U_FAILURE(status))
        throw TokenizerError(
            QStringLiteral("Unicode normalization is not available (%1).").arg(QLatin1String(u_errorName(status))));
    const icu::StringPiece piece(text.data(), int32_t(text.size()));
    if (normalizer->isNormalizedUTF8(piece, status) && U_SUCCESS(status))
        return text;
    status = U_ZERO_ERROR;
    buffer.clear();
    icu::StringByteSink<std::string> sink(&buffer, int32_t(text.size()));
    normalizer->normalizeUTF8(0, piece, sink, nullptr, status);
    if (U_FAILURE(status))
        throw TokenizerError(
            QStringLiteral("The text could not be normalized (%1).").arg(QLatin1String(u_errorName(status))));
    return buffer;
}

} // namespace

std::string_view toNFC(std::string_view text, std::string& buffer)
{
    return normalizeWith(&icu::Normalizer2::getNFCInstance, text, buffer);
}

std::string_view toNFD(std::string_view text, std::string& buffer)
{
    return normalizeWith(&icu::Normalizer2::getNFDInstance, text, buffer);
}

// ---- Byte-level alphabet ----------------------------------------------------------------------

namespace {

// Printable bytes stand for themselves; the others (controls, space, DEL, the Latin-1 controls,
// no-break space and soft hyphen) take the characters from U+0100 on, in byte order.
constexpr bool isSelfMapped(unsigned b)
{
    return (b >= 0x21 && b <= 0x7E) || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
}

constexpr std::size_t alphabetEnd = 0x100 + 68;

constexpr std::array<std::int16_t, alphabetEnd> makeByteOfCharacter()
{
    std::array<std::int16_t, alphabetEnd> table{};
    for (auto& entry : table)
        entry = -1;
    unsigned next = 0x100;
    for (unsigned b = 0; b < 256; ++b) {
        if (isSelfMapped(b))
            table[b] = std::int16_t(b);
        else
            table[next++] = std::int16_t(b);
    }
    return table;
}

constexpr auto byteOfCharacter = makeByteOfCharacter();

} // namespace

int ByteLevelAlphabet::byteOf(char32_t c) noexcept
{
    return c < alphabetEnd ? byteOfCharacter[c] : -1;
}

bool ByteLevelAlphabet::decode(std::string_view token, std::string& bytes)
{
    bytes.clear();
    if (!isValidUTF8(token))
        return false;
    const char* p = token.data();
    const char* end = p + token.size();
    while (p < end) {
        const int b = byteOf(nextCodePoint(p));
        if (b < 0)
            return false;
        bytes += char(b);
    }
    return true;
}

// ---- Normalizers ------------------------------------------------------------------------------

namespace {

class NFCNormalizer final : public Normalizer {
public:
    std::string_view normalize(std::string_view text, std::string& buffer) const override { return toNFC(text, buffer); }
};

class NFDNormalizer final : public Normalizer {
public:
    std::string_view normalize(std::string_view text, std::string& buffer) const override { return toNFD(text, buffer); }
};

std::string_view lowercase(std::string_view text, std::string& buffer)
{
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end)
        appendLowercase(out, nextCodePoint(p));
    buffer = std::move(out);
    return buffer;
}

// Decomposes and drops the nonspacing marks: "é" becomes "e".
std::string_view stripAccents(std::string_view text, std::string& buffer)
{
    if (isASCII(text))
        return text;
    std::string decomposed;
    const std::string_view nfd = toNFD(text, decomposed);
    std::string out;
    out.reserve(nfd.size());
    const char* p = nfd.data();
    const char* end = p + nfd.size();
    while (p < end) {
        const char* start = p;
        if (!isNonspacingMark(nextCodePoint(p)))
            out.append(start, std::size_t(p - start));
    }
    buffer = std::move(out);
    return buffer;
}

class LowercaseNormalizer final : public Normalizer {
public:
    std::string_view normalize(std::string_view text, std::string& buffer) const override { return lowercase(text, buffer); }
};

class StripAccentsNormalizer final : public Normalizer {
public:
    std::string_view normalize(std::string_view text, std::string& buffer) const override
    {
        // Only the marks go; decomposition is a separate normalizer in the file.
        if (isASCII(text))
            return text;
        std::string out;
        out.reserve(text.size());
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            const char* start = p;
            if (!isNonspacingMark(nextCodePoint(p)))
                out.append(start, std::size_t(p - start));
        }
        buffer = std::move(out);
        return buffer;
    }
};

// BERT's normalizer: drops control characters and turns whitespace into spaces, puts spaces
// around CJK ideographs, then strips accents and lower-cases as configured.
class BertNormalizer final : public Normalizer {
public:
    BertNormalizer(bool cleanText, bool chineseCharacters, bool stripAccents, bool lowercase)
        : cleanText_(cleanText)
        , chineseCharacters_(chineseCharacters)
        , stripAccents_(stripAccents)
        , lowercase_(lowercase)
    {
    }

    std::string_view normalize(std::string_view text, std::string& buffer) const override
    {
        std::string current;
        current.reserve(text.size() + text.size() / 8);
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            const char* start = p;
            const char32_t c = nextCodePoint(p);
            if (cleanText_) {
                if (c == 0 || c == 0xFFFD || isControl(c))
                    continue;
                if (isWhitespace(c)) {
                    current += ' ';
                    continue;
                }
            }
            if (chineseCharacters_ && isChineseCharacter(c)) {
                current += ' ';
                current.append(start, std::size_t(p - start));
                current += ' ';
                continue;
            }
            current.append(start, std::size_t(p - start));
        }
        std::string_view result = current;
        std::string stripped;
        if (stripAccents_)
            result = stripAccents(result, stripped);
        if (lowercase_) {
            std::string lowered;
            lowercase(result, lowered);
            buffer = std::move(lowered);
        } else {
            buffer.assign(result);
        }
        return buffer;
    }

private:
    bool cleanText_;
    bool chineseCharacters_;
    bool stripAccents_;
    bool lowercase_;
};

class SequenceNormalizer final : public Normalizer {
public:
    explicit SequenceNormalizer(std::vector<std::unique_ptr<Normalizer>> normalizers) : normalizers_(std::move(normalizers))
    {
    }

    std::string_view normalize(std::string_view text, std::string& buffer) const override
    {
        // Two buffers in turn, so that no stage writes into the text it reads.
        std::string buffers[2];
        std::string_view current = text;
        int next = 0;
        for (const auto& normalizer : normalizers_) {
            const std::string_view result = normalizer->normalize(current, buffers[next]);
            if (result.data() == buffers[next].data())
                next = 1 - next;
            current = result;
        }
        if (current.data() == text.data() && current.size() == text.size())
            return text;
        buffer.assign(current);
        return buffer;
    }

private:
    std::vector<std::unique_ptr<Normalizer>> normalizers_;
};

} // namespace

std::unique_ptr<Normalizer> makeNormalizer(const Json& object, std::string_view path)
{
    requireObject(object, path);
    const std::string& type = componentType(object, path);
    if (type == "NFC")
        return std::make_unique<NFCNormalizer>();
    if (type == "NFD")
        return std::make_unique<NFDNormalizer>();
    if (type == "Lowercase")
        return std::make_unique<LowercaseNormalizer>();
    if (type == "StripAccents")
        return std::make_unique<StripAccentsNormalizer>();
    if (type == "BertNormalizer") {
        const bool lowercase = optionalBool(object, "lowercase", path, true);
        // Accents go with lower-casing unless the file says otherwise.
        const bool stripAccents = optionalBool(object, "strip_accents", path, lowercase);
        return std::make_unique<BertNormalizer>(optionalBool(object, "clean_text", path, true),
                                                optionalBool(object, "handle_chinese_chars", path, true), stripAccents,
                                                lowercase);
    }
    if (type == "Sequence") {
        const std::string listPath = memberPath(path, "normalizers");
        const Json& list = requireArray(requiredMember(object, "normalizers", path), listPath);
        std::vector<std::unique_ptr<Normalizer>> normalizers;
        for (std::size_t i = 0; i < list.size(); ++i)
            normalizers.push_back(makeNormalizer(list[i], listPath + "[" + std::to_string(i) + "]"));
        return std::make_unique<SequenceNormalizer>(std::move(normalizers));
    }
    unsupported("the normalizer \"" + type + "\"");
}

} // namespace vx::tokenization
