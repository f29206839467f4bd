// A JSON reader (RFC 8259) that builds vx::Json straight from the bytes. Event streams
// carry one small JSON document per event, and reading them through nlohmann's generic lexer
// was most of the cost of following a streamed answer; this reader walks the text with
// plain pointers. It accepts what nlohmann accepts, with two differences: a number beyond a
// double's range is refused instead of read as infinite, and nesting is capped.
#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"
#include "core/json/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

namespace vx::json {
namespace {

class Parser {
public:
    Parser(std::string_view text, int maxDepth)
        : begin_(text.data())
        , p_(text.data())
        , end_(text.data() + text.size())
        , maxDepth_(maxDepth)
    {
    }

    Json document()
    {
        skipWhitespace();
        Json value = parseValue(0);
        skipWhitespace();
        if (p_ != end_)
            fail("unexpected text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const char* what) const
    {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {}, QStringLiteral("The given data was not valid JSON."),
                            std::nullopt,
                            {std::make_exception_ptr(Error(
                                QStringLiteral("Syntax error at byte %1: %2.").arg(p_ - begin_).arg(QLatin1String(what))))});
    }

    void skipWhitespace()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    void expectLiteral(std::string_view literal)
    {
        if (std::size_t(end_ - p_) < literal.size() || std::string_view(p_, literal.size()) != literal)
            fail("invalid literal");
        p_ += literal.size();
    }

    Json parseValue(int depth)
    {
        if (p_ == end_)
            fail("unexpected end of input");
        switch (*p_) {
        case '{':
            return parseObject(depth + 1);
        case '[':
            return parseArray(depth + 1);
        case '"': {
            ++p_;
            std::string text;
            parseString(text);
            return Json(std::move(text));
        }
        case 't':
            expectLiteral("true");
            return Json(true);
        case 'f':
            expectLiteral("false");
            return Json(false);
        case 'n':
            expectLiteral("null");
            return Json(nullptr);
        default:
            if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))
                return parseNumber();
            fail("unexpected character");
        }
    }

    void checkDepth(int depth)
    {
        if (depth > maxDepth_)
            fail("arrays and objects are nested too deeply");
    }

    Json parseArray(int depth)
    {
        checkDepth(depth);
        ++p_; // [
        Json result(Json::value_t::array);
        auto& elements = result.get_ref<Json::array_t&>();
        skipWhitespace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return result;
        }
        while (true) {
            skipWhitespace();
            elements.push_back(parseValue(depth));
            skipWhitespace();
            if (p_ == end_)
                fail("unterminated array");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                return result;
            }
            fail("expected ',' or ']'");
        }
    }

    Json parseObject(int depth)
    {
        checkDepth(depth);
        ++p_; // {
        Json result(Json::value_t::object);
        // The map is a vector of pairs underneath; work on it directly.
        Json::object_t::Container& members = result.get_ref<Json::object_t&>();
        members.reserve(4); // most objects of a stream are small
        // Beyond a few keys, duplicates are found through an index rather than a scan, so a
        // hostile object with many keys cannot make reading quadratic.
        std::unordered_map<std::string, std::size_t> index;
        constexpr std::size_t scanLimit = 16;
        skipWhitespace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return result;
        }
        while (true) {
            skipWhitespace();
            if (p_ == end_ || *p_ != '"')
                fail("expected a string as the key");
            ++p_;
            std::string key;
            parseString(key);
            skipWhitespace();
            if (p_ == end_ || *p_ != ':')
                fail("expected ':'");
            ++p_;
            skipWhitespace();
            Json value = parseValue(depth);

            // A repeated key keeps its first place and takes the last value.
            std::size_t found = members.size();
            if (members.size() < scanLimit) {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (members[i].first == key) {
                        found = i;
                        break;
                    }
                }
            } else {
                if (index.empty()) {
                    for (std::size_t i = 0; i < members.size(); ++i)
                        index.emplace(members[i].first, i);
                }
                const auto it = index.find(key);
                if (it != index.end())
                    found = it->second;
                else
                    index.emplace(key, members.size());
            }
            if (found < members.size())
                members[found].second = std::move(value);
            else
                members.emplace_back(std::move(key), std::move(value));

            skipWhitespace();
            if (p_ == end_)
                fail("unterminated object");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                return result;
            }
            fail("expected ',' or '}'");
        }
    }

    unsigned hexQuad()
    {
        if (end_ - p_ < 4)
            fail("truncated \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                fail("invalid \\u escape");
        }
        return value;
    }

    static void appendCodePoint(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // After the opening quote; leaves the position after the closing one.
    void parseString(std::string& out)
    {
        while (true) {
            const char* start = p_;
            while (p_ < end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++p_;
            }
            out.append(start, std::size_t(p_ - start));
            if (p_ == end_)
                fail("unterminated string");
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return;
            }
            if (c == '\\') {
                ++p_;
                if (p_ == end_)
                    fail("unterminated string");
                switch (*p_++) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = hexQuad();
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                            fail("a high surrogate must be followed by a low one");
                        p_ += 2;
                        const unsigned low = hexQuad();
                        if (low < 0xDC00 || low > 0xDFFF)
                            fail("a high surrogate must be followed by a low one");
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        fail("a low surrogate without a high one");
                    }
                    appendCodePoint(out, code);
                    break;
                }
                default:
                    --p_;
                    fail("invalid escape");
                }
                continue;
            }
            if (c < 0x20)
                fail("control character in a string");
            // A multi-byte UTF-8 sequence: copied when well formed.
            int prefix = 0;
            const int length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(p_),
                                                  reinterpret_cast<const unsigned char*>(end_), prefix);
            if (length == 0)
                fail("invalid UTF-8");
            out.append(p_, std::size_t(length));
            p_ += length;
        }
    }

    Json parseNumber()
    {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        if (p_ == end_)
            fail("invalid number");
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        } else {
            fail("invalid number");
        }
        bool integral = true;
        if (p_ < end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9')
                fail("invalid number");
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        }
        bool negativeExponent = false;
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                negativeExponent = *p_++ == '-';
            if (p_ == end_ || *p_ < '0' || *p_ > '9')
                fail("invalid number");
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        }

        if (integral) {
            if (negative) {
                std::int64_t value = 0;
                const auto result = std::from_chars(start, p_, value);
                if (result.ec == std::errc() && result.ptr == p_)
                    return Json(value);
            } else {
                std::uint64_t value = 0;
                const auto result = std::from_chars(start, p_, value);
                // Like nlohmann, a number without a minus sign is kept unsigned.
                if (result.ec == std::errc() && result.ptr == p_)
                    return Json(value);
            }
            // Beyond 64 bits: read as a double, as nlohmann does.
        }
        double value = 0;
        const auto result = std::from_chars(start, p_, value);
        if (result.ec == std::errc::result_out_of_range) {
            // Too small is zero; too large has no JSON value here.
            if (!negativeExponent)
                fail("number out of range");
            value = negative ? -0.0 : 0.0;
        } else if (result.ec != std::errc() || result.ptr != p_) {
            fail("invalid number");
        }
        if (!std::isfinite(value))
            fail("number out of range");
        return Json(value);
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    int maxDepth_;
};

} // namespace

Json parse(std::string_view text, int maxDepth)
{
    return Parser(text, maxDepth).document();
}

std::optional<Json> tryParse(std::string_view text, int maxDepth)
{
    try {
        return parse(text, maxDepth);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

} // namespace vx::json
