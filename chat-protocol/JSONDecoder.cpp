#include "chat-protocol/JSONDecoder.h"

#include "chat-protocol/DecodingError.h"
#include "chat-protocol/ISO8601FractionalDateCoding.h"
#include "chat-protocol/JsonReader.h"

#include <cstring>

namespace vx {

namespace {

// The deepest nesting of arrays and objects, outside strings. The parser builds any depth,
// but writing and comparing recurse, so too deep a value is refused before it is built.
bool nestsTooDeeply(QByteArrayView bytes)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > JsonReader::maximumDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

Json JSONDecoder::parse(QByteArrayView utf8) const
{
    if (nestsTooDeeply(utf8))
        throw DecodingError::dataCorrupted({}, QStringLiteral("The data is nested too deeply"));
    try {
        return Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::parse_error& error) {
        // The parser's own text quotes the input, so only the position is kept.
        const bool badText = std::strstr(error.what(), "UTF-8") != nullptr;
        throw DecodingError::dataCorrupted(
            {}, QStringLiteral("The data is not valid %1 (at byte %2)")
                    .arg(badText ? QStringLiteral("UTF-8") : QStringLiteral("JSON"))
                    .arg(error.byte));
    } catch (const Json::exception&) {
        // The parser's other failure: a number too large for a double ("1e400").
        throw DecodingError::dataCorrupted({}, QStringLiteral("The data holds a number that is out of range"));
    }
}

const JSONDecoder& chunkDecoder()
{
    static const JSONDecoder decoder(&iso8601FractionalDecoding);
    return decoder;
}

} // namespace vx
