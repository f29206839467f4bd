#include "api/runtime/ServerSentEvents.h"

#include "core/json/JsonCoding.h"
#include "core/json/Utf8.h"

#include <QStringDecoder>

#include <cstring>
#include <limits>

namespace vx::http {
namespace {

const QByteArray byteOrderMark("\xEF\xBB\xBF", 3);

// Text as the event-stream format reads it: UTF-8, each maximal ill-formed subpart replaced
// by U+FFFD, and nothing else changed (a byte order mark inside the text stays).
void appendDecoded(QByteArray& out, QByteArrayView text)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const auto* mark = begin;
    const auto* p = begin;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int prefix = 0;
        const int length = json::utf8SequenceLength(p, end, prefix);
        if (length > 0) {
            p += length;
            continue;
        }
        out.append(reinterpret_cast<const char*>(mark), p - mark);
        out.append("\xEF\xBF\xBD", 3);
        p += prefix;
        mark = p;
    }
    out.append(reinterpret_cast<const char*>(mark), end - mark);
}

QString decoded(QByteArrayView text)
{
    QByteArray utf8;
    appendDecoded(utf8, text);
    // Not QString::fromUtf8, which drops a leading byte order mark.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

} // namespace

void ServerSentEventsDecoder::feed(QByteArrayView bytes, std::vector<ServerSentEvent>& events)
{
    if (failed_)
        throw ServerSentEventsError(QStringLiteral("The event stream was already abandoned."));
    try {
        if (!bomChecked_) {
            qsizetype i = 0;
            while (i < bytes.size() && bomCandidate_.size() < 3 && bytes[i] == byteOrderMark[bomCandidate_.size()])
                bomCandidate_ += bytes[i++];
            if (bomCandidate_.size() == 3) {
                bomChecked_ = true;
                bomCandidate_.clear();
            } else if (i < bytes.size()) {
                bomChecked_ = true;
                const QByteArray held = std::exchange(bomCandidate_, {});
                consume(held, events);
            } else {
                return; // still a possible start of the mark
            }
            bytes = bytes.sliced(i);
        }
        consume(bytes, events);
    } catch (const ServerSentEventsError&) {
        failed_ = true;
        throw;
    }
}

void ServerSentEventsDecoder::finish(std::vector<ServerSentEvent>& events)
{
    if (failed_)
        return;
    if (!bomChecked_) {
        bomChecked_ = true;
        const QByteArray held = std::exchange(bomCandidate_, {});
        consume(held, events);
    }
    if (heldCR_) {
        heldCR_ = false;
        processHeldLine(events);
    }
    if (lineStarted_) {
        droppedIncomplete_ = true;
        line_.clear();
        lineStarted_ = false;
    }
    if (hasFields_)
        droppedIncomplete_ = true;
    data_.clear();
    type_.clear();
    retry_.reset();
    hasFields_ = false;
}

void ServerSentEventsDecoder::appendToLine(QByteArrayView part)
{
    if (line_.size() + part.size() > limits_.maxLineLength)
        throwLineTooLong();
    line_.append(part);
    lineStarted_ = true;
}

void ServerSentEventsDecoder::processHeldLine(std::vector<ServerSentEvent>& events)
{
    const QByteArray line = std::exchange(line_, {});
    lineStarted_ = false;
    processLine(line, events);
}

void ServerSentEventsDecoder::throwLineTooLong() const
{
    throw ServerSentEventsError(
        QStringLiteral("The event stream has a line longer than %1 bytes.").arg(limits_.maxLineLength));
}

void ServerSentEventsDecoder::consume(QByteArrayView bytes, std::vector<ServerSentEvent>& events)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (p == end)
        return;

    if (heldCR_) {
        // The line ended with the held CR; a LF now belongs to the same line end.
        heldCR_ = false;
        if (*p == '\n')
            ++p;
        processHeldLine(events);
    }

    // Line ends are found with memchr; a CR (rare in practice) is looked for once per pass.
    const char* nextCR = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)));
    while (p < end) {
        if (nextCR && nextCR < p)
            nextCR = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)));
        const char* q = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!q || (nextCR && nextCR < q))
            q = nextCR ? nextCR : end;
        if (q == end) {
            appendToLine(QByteArrayView(p, end - p));
            return;
        }
        if (*q == '\r' && q + 1 == end) {
            // Hold the CR: the next byte may be its LF.
            appendToLine(QByteArrayView(p, q - p));
            heldCR_ = true;
            return;
        }
        const char* next = q + 1;
        if (*q == '\r' && *next == '\n')
            ++next;
        if (lineStarted_) {
            appendToLine(QByteArrayView(p, q - p));
            processHeldLine(events);
        } else {
            if (q - p > limits_.maxLineLength)
                throwLineTooLong();
            processLine(QByteArrayView(p, q - p), events);
        }
        p = next;
    }
}

void ServerSentEventsDecoder::processLine(QByteArrayView line, std::vector<ServerSentEvent>& events)
{
    if (line.isEmpty()) {
        dispatch(events);
        return;
    }
    if (line.front() == ':')
        return; // a comment

    const qsizetype colon = line.indexOf(':');
    const QByteArrayView field = colon < 0 ? line : line.first(colon);
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    if (!value.isEmpty() && value.front() == ' ')
        value = value.sliced(1);
    hasFields_ = true;

    if (field == "data") {
        if (data_.size() + value.size() + 1 > limits_.maxEventSize) {
            throw ServerSentEventsError(
                QStringLiteral("The event stream has an event larger than %1 bytes.").arg(limits_.maxEventSize));
        }
        if (data_.isEmpty())
            data_.reserve(value.size() + 1);
        appendDecoded(data_, value);
        data_.append('\n');
    } else if (field == "event") {
        type_ = decoded(value);
    } else if (field == "id") {
        if (!value.contains('\0'))
            lastEventId_ = decoded(value);
    } else if (field == "retry") {
        if (value.isEmpty())
            return;
        qint64 milliseconds = 0;
        for (char c : value) {
            if (c < '0' || c > '9')
                return;
            if (milliseconds > (std::numeric_limits<qint64>::max() - (c - '0')) / 10)
                return;
            milliseconds = milliseconds * 10 + (c - '0');
        }
        retry_ = milliseconds;
        reconnectionTime_ = milliseconds;
    }
}

void ServerSentEventsDecoder::dispatch(std::vector<ServerSentEvent>& events)
{
    hasFields_ = false;
    if (data_.isEmpty()) {
        type_.clear();
        retry_.reset();
        return;
    }
    data_.chop(1); // the last line feed
    events.push_back(ServerSentEvent{std::exchange(type_, {}), std::exchange(data_, {}), lastEventId_,
                                     std::exchange(retry_, std::nullopt)});
}

ServerSentEventStream::ServerSentEventStream(Body body, ServerSentEventsLimits limits)
    : body_(std::move(body))
    , decoder_(limits)
{
}

QCoro::Task<std::optional<ServerSentEvent>> ServerSentEventStream::next()
{
    while (readyIndex_ >= ready_.size()) {
        if (ended_)
            co_return std::nullopt;
        ready_.clear();
        readyIndex_ = 0;
        const std::optional<QByteArray> bytes = co_await body_.next();
        if (bytes) {
            decoder_.feed(*bytes, ready_);
        } else {
            ended_ = true;
            decoder_.finish(ready_);
        }
    }
    co_return std::move(ready_[readyIndex_++]);
}

std::optional<Json> jsonData(const ServerSentEvent& event)
{
    if (event.data.isEmpty())
        return std::nullopt;
    return json::parse(event.data);
}

} // namespace vx::http
