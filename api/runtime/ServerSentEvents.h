#pragma once

// Server-sent events (the text/event-stream format): an incremental decoder that follows the
// WHATWG event-stream rules, and a stream that reads events from a response body as it
// arrives.

#include "core/json/Json.h"
#include "platform/http/HttpBody.h"
#include "core/runtime/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace vx::http {

struct ServerSentEvent {
    // The "event" field; empty for the default kind ("message").
    QString type;
    // UTF-8 text of the event's data lines joined with line feeds.
    QByteArray data;
    // The stream's last event id when the event was dispatched (ids carry over).
    QString lastEventId;
    // A valid "retry" field of this event's block, in milliseconds.
    std::optional<qint64> retry;

    friend bool operator==(const ServerSentEvent&, const ServerSentEvent&) = default;
};

// A stream that cannot be decoded safely: a line or an event beyond the decoder's limits.
class ServerSentEventsError : public Error {
public:
    explicit ServerSentEventsError(QString description) : Error(std::move(description)) {}
};

// Bounds that keep a hostile or broken stream from eating memory.
struct ServerSentEventsLimits {
    qsizetype maxLineLength = 8 * 1024 * 1024;
    qsizetype maxEventSize = 16 * 1024 * 1024;
};

class ServerSentEventsDecoder {
public:
    using Limits = ServerSentEventsLimits;

    explicit ServerSentEventsDecoder(Limits limits = {}) : limits_(limits) {}

    // Decodes the next bytes of the stream and appends the events they complete. A CR at the
    // end of `bytes` is held until the next byte shows whether a LF follows. Throws
    // ServerSentEventsError past the limits; the decoder then stays failed.
    void feed(QByteArrayView bytes, std::vector<ServerSentEvent>& events);
    // The end of the stream: a held CR ends its line; an event without its closing blank line
    // is dropped.
    void finish(std::vector<ServerSentEvent>& events);

    // Whether finish() dropped an event (or a line) that the stream left unfinished.
    bool droppedIncompleteEvent() const { return droppedIncomplete_; }
    // The last valid "retry" value of the stream.
    std::optional<qint64> reconnectionTime() const { return reconnectionTime_; }

private:
    void consume(QByteArrayView bytes, std::vector<ServerSentEvent>& events);
    void appendToLine(QByteArrayView part);
    // Processes the line gathered in line_ and starts a new one.
    void processHeldLine(std::vector<ServerSentEvent>& events);
    [[noreturn]] void throwLineTooLong() const;
    void processLine(QByteArrayView line, std::vector<ServerSentEvent>& events);
    void dispatch(std::vector<ServerSentEvent>& events);

    Limits limits_;
    bool failed_ = false;
    bool bomChecked_ = false;
    QByteArray bomCandidate_;
    bool heldCR_ = false;      // the last byte fed was a CR that ended a line not yet processed
    bool skipLF_ = false;      // the previous line ended with a CR: a LF right after it is part of that end
    QByteArray line_;          // a line split across feeds
    bool lineStarted_ = false; // line_ holds the start of a line
    QByteArray data_;
    QString type_;
    bool hasFields_ = false; // the current block has field lines
    QString lastEventId_;
    std::optional<qint64> retry_;
    std::optional<qint64> reconnectionTime_;
    bool droppedIncomplete_ = false;
};

// The events of a response body, decoded as the bytes arrive. Single reader.
class ServerSentEventStream {
public:
    explicit ServerSentEventStream(Body body, ServerSentEventsLimits limits = {});

    // The next event, or nothing at the end of the body. Throws the body's error (a lost
    // connection, a time-out) or the decoder's.
    QCoro::Task<std::optional<ServerSentEvent>> next();

    // After the end: whether the body stopped in the middle of an event.
    bool endedWithIncompleteEvent() const { return decoder_.droppedIncompleteEvent(); }

private:
    Body body_;
    ServerSentEventsDecoder decoder_;
    std::vector<ServerSentEvent> ready_;
    std::size_t readyIndex_ = 0;
    bool ended_ = false;
};

// The data of an event parsed as JSON (nesting capped); nothing for an event without data.
// Throws a DecodingError when the data is not JSON.
std::optional<Json> jsonData(const ServerSentEvent& event);

} // namespace vx::http
