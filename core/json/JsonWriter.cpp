#include "core/json/JsonWriter.h"

#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vx::json {
namespace {

constexpr int maximumDepth = 512;

class Writer {
public:
    Writer(const WriterOptions& options) : options_(options) {}

    QByteArray out;

    void value(const Json& json, int depth)
    {
        switch (json.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += json.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            out += QByteArray::number(qlonglong(json.get<std::int64_t>()));
            break;
        case Json::value_t::number_unsigned:
            out += QByteArray::number(qulonglong(json.get<std::uint64_t>()));
            break;
        case Json::value_t::number_float:
            out += formatNumber(json.get<double>());
            break;
        case Json::value_t::string:
            string(json.get_ref<const std::string&>());
            break;
        case Json::value_t::array:
            array(json, depth + 1);
            break;
        case Json::value_t::object:
            object(json, depth + 1);
            break;
        default:
            throw EncodingError(QStringLiteral("Unable to encode a value of this kind in JSON."));
        }
    }

private:
    void checkDepth(int depth)
    {
        if (depth > maximumDepth)
            throw EncodingError(QStringLiteral("Too many nested arrays or dictionaries."));
    }

    void indent()
    {
        for (int i = 0; i < level_; ++i)
            out += "  ";
    }

    void array(const Json& json, int depth)
    {
        checkDepth(depth);
        out += '[';
        if (options_.prettyPrinted) {
            out += '\n';
            ++level_;
        }
        bool first = true;
        for (const Json& element : json) {
            if (!first)
                out += options_.prettyPrinted ? ",\n" : ",";
            first = false;
            if (options_.prettyPrinted)
                indent();
            value(element, depth);
        }
        if (options_.prettyPrinted) {
            out += '\n';
            --level_;
            indent();
        }
        out += ']';
    }

    void object(const Json& json, int depth)
    {
        checkDepth(depth);
        const auto& members = json.get_ref<const Json::object_t&>();
        std::vector<const Json::object_t::value_type*> order;
        order.reserve(members.size());
        for (const auto& member : members)
            order.push_back(&member);
        if (options_.sortedKeys) {
            // std::string compares as unsigned bytes, which is UTF-8 order.
            std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->first < b->first; });
        }
        out += '{';
        if (options_.prettyPrinted) {
            out += '\n';
            ++level_;
        }
        bool first = true;
        for (const auto* member : order) {
            if (!first)
                out += options_.prettyPrinted ? ",\n" : ",";
            first = false;
            if (options_.prettyPrinted)
                indent();
            string(member->first);
            out += options_.prettyPrinted ? " : " : ":";
            value(member->second, depth);
        }
        if (options_.prettyPrinted) {
            out += '\n';
            --level_;
            indent();
        }
        out += '}';
    }

    void string(const std::string& text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        out += '"';
        const char* mark = text.data();
        const char* end = text.data() + text.size();
        for (const char* p = mark; p < end; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            const char* escape = nullptr;
            char unicode[7];
            switch (c) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '/':
                if (options_.escapeSlashes)
                    escape = "\\/";
                break;
            case '\b':
                escape = "\\b";
                break;
            case '\f':
                escape = "\\f";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\t':
                escape = "\\t";
                break;
            default:
                if (c < 0x20) {
                    unicode[0] = '\\';
                    unicode[1] = 'u';
                    unicode[2] = '0';
                    unicode[3] = '0';
                    unicode[4] = hex[c >> 4];
                    unicode[5] = hex[c & 0xf];
                    unicode[6] = '\0';
                    escape = unicode;
                }
            }
            if (!escape)
                continue;
            out.append(mark, p - mark);
            out += escape;
            mark = p + 1;
        }
        out.append(mark, end - mark);
        out += '"';
    }

    const WriterOptions& options_;
    int level_ = 0;
};

} // namespace

QByteArray formatNumber(double value)
{
    if (!std::isfinite(value))
        throw EncodingError::notFinite("Double", value);
    if (value == 0)
        return std::signbit(value) ? QByteArray("-0") : QByteArray("0");

    // Shortest round-trip digits and the decimal exponent.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    const std::size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.')
            digits += c;
    }
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

    QByteArray out;
    if (negative)
        out += '-';
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-4 || magnitude >= 9007199254740992.0) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1).c_str();
        }
        out += exponent < 0 ? "e-" : "e+";
        const int absolute = std::abs(exponent);
        if (absolute < 10)
            out += '0';
        out += QByteArray::number(absolute);
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        out += QByteArray(-exponent - 1, '0');
        out += digits.c_str();
        return out;
    }
    const std::size_t integerDigits = std::size_t(exponent) + 1;
    if (digits.size() <= integerDigits) {
        out += digits.c_str();
        out += QByteArray(qsizetype(integerDigits - digits.size()), '0');
        return out;
    }
    out += digits.substr(0, integerDigits).c_str();
    out += '.';
    out += digits.substr(integerDigits).c_str();
    return out;
}

QByteArray write(const Json& value, const WriterOptions& options)
{
    Writer writer(options);
    writer.value(value, 0);
    return std::move(writer.out);
}

} // namespace vx::json
