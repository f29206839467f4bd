// Arbitrary bytes as a JSON body: parsing refuses with a DecodingError or gives a value whose
// written form (sorted, pretty, escaped) parses back to an equal value and is written the same
// way again.
#include "platform/http/JSONCoding.h"
#include "platform/http/JSONWriter.h"
#include "platform/http/ValueContainer.h"

#include <cstdint>
#include <cstdlib>

using namespace vx;
using namespace vx::http;

#define CHECK(condition) \
    do { \
        if (!(condition)) \
            std::abort(); \
    } while (false)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json value;
    try {
        value = parseJSON(text, 64);
    } catch (const DecodingError&) {
        return 0;
    }
    QByteArray written;
    try {
        written = writeJSON(value, JSONWriterOptions{.sortedKeys = true, .prettyPrinted = true, .escapeSlashes = true});
    } catch (const EncodingError&) {
        return 0; // a number beyond a double's range read as infinite
    }
    const Json again = parseJSON(written, 64);
    CHECK(jsonEquals(value, again));
    CHECK(jsonHash(value) == jsonHash(again));
    // -0.0 is written "-0", which reads back as the integer 0: the text settles after one turn.
    const QByteArray rewritten = writeJSON(again, JSONWriterOptions{.sortedKeys = true, .prettyPrinted = true});
    CHECK(writeJSON(parseJSON(rewritten, 64), JSONWriterOptions{.sortedKeys = true, .prettyPrinted = true}) == rewritten);
    return 0;
}
