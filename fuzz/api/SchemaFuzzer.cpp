// Arbitrary bytes as a server body or stream chunk, read as every schema the API decodes:
// decoding fails only with a decoding error, and whatever decodes writes out and reads back
// equal, with an equal hash.
#include "api/schemas/ChatMessageTypes.h"
#include "api/schemas/Chunks.h"
#include "api/schemas/Conversation.h"
#include "api/schemas/Document.h"
#include "api/schemas/ToolOutputs.h"
#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonWriter.h"
#include "core/runtime/Log.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace vx;
using namespace vx::Components::Schemas;

#define CHECK(condition)                                                                                                    \
    do {                                                                                                                    \
        if (!(condition))                                                                                                   \
            std::abort();                                                                                                   \
    } while (false)

namespace {

template <typename T>
void roundTrip(const Json& json)
{
    std::optional<T> value;
    try {
        value.emplace(json::decode<T>(json));
    } catch (const json::DecodingError&) {
        return;
    }
    Json written;
    try {
        written = json::encode(*value);
        json::write(written); // a body the client would send
    } catch (const json::EncodingError&) {
        return; // a number beyond a double's range read as infinite
    }
    const T again = json::decode<T>(written);
    CHECK(again == *value);
    CHECK(hashValue(again) == hashValue(*value));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    log::setSink([](const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json json;
    try {
        json = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const json::DecodingError&) {
        return 0;
    }
    roundTrip<DataChunk>(json);
    roundTrip<ToolInputAvailableChunk>(json);
    roundTrip<ToolOutputAvailableChunk>(json);
    roundTrip<ToolOutputIn>(json);
    roundTrip<Conversation>(json);
    roundTrip<Document>(json);

    // The same bytes through the chat protocol, with the application's payloads.
    try {
        const auto chunk = API::ChatMessageChunk::decode(json);
        CHECK(hashValue(chunk) == hashValue(API::ChatMessageChunk(chunk)));
    } catch (const Error&) {
    }
    try {
        // A part that cannot be read is kept as an invalid part, whose written form differs
        // from what came; from the first written form on, it must settle.
        const auto message = API::ChatMessage::decode(json);
        const auto written = API::ChatMessage::decode(message.toJson());
        const auto again = API::ChatMessage::decode(written.toJson());
        CHECK(again == written);
        CHECK(hashValue(again) == hashValue(written));
    } catch (const Error&) {
    }
    return 0;
}
