// Arbitrary bytes as an event stream. The first two bytes choose where the stream is cut into
// network pieces; the decoder must give the same events (or the same refusal) however the
// stream is cut, never buffer past its limits, and never fail with anything else.
#include "api/runtime/ServerSentEvents.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace vx::http;

#define CHECK(condition)                                                                                                    \
    do {                                                                                                                    \
        if (!(condition))                                                                                                   \
            std::abort();                                                                                                   \
    } while (false)

namespace {

constexpr ServerSentEventsLimits limits{.maxLineLength = 4096, .maxEventSize = 16384};

struct Outcome {
    std::vector<ServerSentEvent> events;
    bool refused = false;
    bool dropped = false;
};

Outcome decode(QByteArrayView stream, std::size_t step, std::size_t offset)
{
    Outcome outcome;
    ServerSentEventsDecoder decoder(limits);
    try {
        qsizetype at = 0;
        qsizetype next = qsizetype(offset % (std::size_t(stream.size()) + 1));
        while (at < stream.size()) {
            const qsizetype end = std::min(stream.size(), std::max(next, at + 1));
            decoder.feed(stream.sliced(at, end - at), outcome.events);
            at = end;
            next = at + qsizetype(step);
        }
        decoder.finish(outcome.events);
        outcome.dropped = decoder.droppedIncompleteEvent();
    } catch (const ServerSentEventsError&) {
        outcome.refused = true;
    }
    for (const ServerSentEvent& event : outcome.events) {
        CHECK(event.data.size() <= limits.maxEventSize);
        // Always well-formed UTF-8: it survives a strict round trip through UTF-16.
        QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        const QString text = strict.decode(event.data);
        CHECK(!strict.hasError() && text.toUtf8() == event.data);
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t step = std::size_t(data[0] % 17) + 1;
    const std::size_t offset = data[1];
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const Outcome whole = decode(stream, std::size_t(stream.size()) + 1, std::size_t(stream.size()));
    const Outcome pieces = decode(stream, step, offset);
    const Outcome bytes = decode(stream, 1, 1);
    CHECK(whole.refused == pieces.refused && whole.refused == bytes.refused);
    if (!whole.refused) {
        CHECK(whole.events == pieces.events && whole.events == bytes.events);
        CHECK(whole.dropped == pieces.dropped && whole.dropped == bytes.dropped);
    }
    return 0;
}
