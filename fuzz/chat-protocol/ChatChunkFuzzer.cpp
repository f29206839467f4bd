// Arbitrary bytes as chunk data, one event and a line each: reading never fails with anything
// but a DecodingError, and whatever the builder makes of the chunks writes, reads back and
// settles on one JSON form.
#include "FuzzPayload.h"
#include "core/json/CodingErrors.h"

#include "chat-protocol/builder/ChatMessageBuilder.h"
#include "tests/chat-protocol/GenericChunks.h"
#include "core/runtime/Log.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace vx;
using fuzz::FuzzPayload;

using Chunk = ChatMessageChunk<test::DataChunk<FuzzPayload>, test::ToolInputAvailableChunk<FuzzPayload>,
                               test::ToolOutputAvailableChunk<FuzzPayload>>;
using Builder = ChatMessageBuilder<test::DataChunk<FuzzPayload>, test::ToolInputAvailableChunk<FuzzPayload>,
                                   test::ToolOutputAvailableChunk<FuzzPayload>>;

#define CHECK(condition)                                                                                                    \
    do {                                                                                                                    \
        if (!(condition))                                                                                                   \
            std::abort();                                                                                                   \
    } while (false)

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    log::setSink([](const QString&) {}); // the readers' diagnostics
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    try {
        const Chunk chunk = Chunk::decode(bytes);
        const Chunk copy = chunk;
        CHECK(copy == chunk && hashValue(copy) == hashValue(chunk));
    } catch (const json::DecodingError&) {
    }

    Builder builder;
    builder.append(StartChunk{QStringLiteral("m"), std::nullopt});
    std::optional<Builder::Message> published;
    for (const auto& chunk : Chunk::decodeLines(QString::fromUtf8(bytes))) {
        const auto previous = published;
        const Json before = previous ? previous->encode() : Json();
        builder.append(chunk);
        published = builder.build();
        // Parts are never removed, and a snapshot never changes once taken.
        CHECK(!previous || !published || previous->parts.size() <= published->parts.size());
        CHECK(!previous || previous->encode() == before);
    }
    if (published) {
        // Strict dumps: every string must be UTF-8. A held null metadata is read back as none,
        // so the written form settles after one round.
        const Json written = Builder::Message::decode(Json::parse(published->encode().dump())).encode();
        const Json again = Builder::Message::decode(Json::parse(written.dump())).encode();
        CHECK(again == written);
        CHECK(hashValue(*published) == hashValue(Builder::Message(*published)));
    }
    return 0;
}
