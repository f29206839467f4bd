#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vx::http {

class BodyWriter;

// A request or response body: a single-pass stream of bytes, with or without a known length.
// Copies refer to the same stream; one reader reads it, once. Bodies compare and hash by
// identity. When the last copy is dropped before the end, the producer is told to stop (a
// network transfer is aborted).
class Body {
public:
    // Bytes held in memory, of known length.
    static Body fromBytes(QByteArray bytes);
    // A stream fed through the returned writer, from any thread.
    static std::pair<Body, std::shared_ptr<BodyWriter>> makeStream(std::optional<qint64> length = std::nullopt);

    std::optional<qint64> length() const;

    // The next piece of bytes, or nothing at the end of the stream. Throws the producer's
    // error. Resumes on the executor it was called from.
    QCoro::Task<std::optional<QByteArray>> next() const;
    // Reads the rest of the stream into memory.
    QCoro::Task<QByteArray> collect() const;

    friend bool operator==(const Body& a, const Body& b) { return a.handle_ == b.handle_; }
    friend std::size_t hashValue(const Body& body) { return std::hash<const void*>()(body.handle_.get()); }

    struct State;

private:
    struct Handle;
    explicit Body(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<Handle> handle_;
};

// The producing side of a streamed body. Thread-safe.
class BodyWriter {
public:
    explicit BodyWriter(std::shared_ptr<Body::State> state) : state_(std::move(state)) {}

    void write(QByteArray bytes);
    void finish();
    void fail(std::exception_ptr error);
    // Called once, on the thread that drops the last copy of the body, when the reader
    // gives up before the end.
    void setOnCancel(std::function<void()> onCancel);
    bool isCancelled() const;
    // Bytes written and not yet read.
    qint64 pendingBytes() const;

private:
    std::shared_ptr<Body::State> state_;
};

} // namespace vx::http
