// Arbitrary bytes as a message part and as a message: reading a part never fails, a part that
// was read writes and reads back equal, and a message fails with nothing but a DecodingError
// and otherwise settles on one written form.
#include "FuzzPayload.h"
#include "core/json/CodingErrors.h"

#include "chat-protocol/message/ChatMessage.h"
#include "chat-protocol/chunks/ChunkDecoder.h"
#include "core/runtime/Log.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace vx;
using fuzz::FuzzPayload;

using Message = ChatMessage<FuzzPayload, FuzzPayload, FuzzPayload>;
using Part = Message::Part;

#define CHECK(condition)                                                                                                    \
    do {                                                                                                                    \
        if (!(condition))                                                                                                   \
            std::abort();                                                                                                   \
    } while (false)

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    log::setSink([](const QString&) {}); // "Invalid message part: " lines
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json value;
    try {
        value = ChunkDecoder().parse(QByteArrayView(data, qsizetype(size)));
    } catch (const json::DecodingError&) {
        return 0;
    }

    const Part part = Part::decode(value);
    const std::string text = part.encode().dump();
    const Part again = Part::decode(Json::parse(text));
    if (part.kind() != ChatMessagePartKind::invalid) {
        CHECK(again == part);
        CHECK(hashValue(again) == hashValue(part));
    } else {
        CHECK(again.kind() == ChatMessagePartKind::invalid);
    }

    try {
        const Message message = Message::decode(value);
        CHECK(message.parts.size() == value["parts"].size());
        // Invalid parts and a held null metadata change once when written and read back;
        // after that the written form is settled.
        const Json written = Message::decode(Json::parse(message.encode().dump())).encode();
        CHECK(Message::decode(Json::parse(written.dump())).encode() == written);
    } catch (const json::DecodingError&) {
    }
    return 0;
}
