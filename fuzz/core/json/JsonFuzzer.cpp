// Arbitrary bytes as a JSON body. The reader must agree with nlohmann's: the same documents
// accepted (except nesting past the cap, numbers beyond a double's range and text after a NUL
// byte, which it refuses)
// and the same values with the same key order. Whatever it reads is written (sorted, pretty,
// escaped) and read back to an equal value.
#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueContainer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace vx;
using namespace vx::json;

#define CHECK(condition)                                                                                                    \
    do {                                                                                                                    \
        if (!(condition))                                                                                                   \
            std::abort();                                                                                                   \
    } while (false)

namespace {

constexpr int maxDepth = 64;

int depthOf(const Json& value)
{
    if (!value.is_structured())
        return 0;
    int deepest = 0;
    for (const Json& child : value)
        deepest = std::max(deepest, depthOf(child));
    return deepest + 1;
}

bool hasNonFinite(const Json& value)
{
    if (value.is_number_float())
        return !std::isfinite(value.get<double>());
    for (const Json& child : value) {
        if (child.is_structured() || child.is_number_float()) {
            if (hasNonFinite(child))
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Json> theirs;
    try {
        theirs = Json::parse(text.begin(), text.end());
    } catch (const Json::exception&) {
    }
    std::optional<Json> ours;
    try {
        ours = json::parse(text, maxDepth);
    } catch (const DecodingError&) {
    }
    if (!theirs) {
        CHECK(!ours);
        return 0;
    }
    if (!ours) {
        // nlohmann also stops at a NUL byte as if the text ended there.
        CHECK(depthOf(*theirs) > maxDepth || hasNonFinite(*theirs) || text.find('\0') != std::string_view::npos);
        return 0;
    }
    CHECK(*ours == *theirs);
    CHECK(ours->dump() == theirs->dump());

    const json::WriterOptions options{.sortedKeys = true, .prettyPrinted = true, .escapeSlashes = true};
    const QByteArray written = json::write(*ours, options);
    const Json again = json::parse(written, maxDepth);
    CHECK(json::equals(*ours, again));
    CHECK(json::hash(*ours) == json::hash(again));
    // -0.0 is written "-0", which reads back as the integer 0: the text settles after one turn.
    const QByteArray rewritten = json::write(again, options);
    CHECK(json::write(json::parse(rewritten, maxDepth), options) == rewritten);
    return 0;
}
