#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace vx::devserver {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray version;
    HeaderList headers; // in order, names as sent
    QByteArray body;    // decoded from chunked transfer when it was chunked

    // First value of a header, by case-insensitive name; empty when absent.
    QByteArray header(const QByteArray& name) const;
    QByteArray path() const;  // target without the query
    QByteArray query() const; // after '?', without it
};

// The body of a live response, written as its producer goes: each write is one chunk. Use it
// only on the server's thread; once the client has gone, writes do nothing and isOpen is false.
class LiveBody {
public:
    virtual ~LiveBody() = default;
    virtual bool isOpen() const = 0;
    // Lives as long as the connection: timers bound to it end with it. Null once it has gone.
    virtual QObject* context() const = 0;
    virtual void write(const QByteArray& bytes) = 0;
    // Ends the body; the connection then takes its next request.
    virtual void finish() = 0;
    // Resets the connection without the last chunk.
    virtual void abort() = 0;
};

struct Response {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    // Set: the body is chunked and written by this producer, called on the server's thread
    // right after the head is sent. `body` is ignored.
    std::function<void(std::shared_ptr<LiveBody>)> live;

    static Response text(int status, QByteArray body, QByteArray contentType = "text/plain; charset=utf-8");
};

// What one client may make the server hold. Anyone on the machine can connect, so every
// limit is checked as the bytes arrive.
struct HttpLimits {
    qsizetype maxHeadBytes = 16 * 1024; // request line and header lines (and trailers)
    int maxHeaderCount = 100;
    qsizetype maxBodyBytes = 64 * 1024 * 1024;
    // When full, the connection silent the longest gives way to a new one.
    int maxConnections = 64;
    // Silence allowed while a request is awaited or arrives.
    int idleTimeoutMs = 15'000;
    // From a request's first byte to its last.
    int requestTimeoutMs = 60'000;
};

// A strict HTTP/1.1 server on 127.0.0.1, on a thread of its own. Requests are read by the
// grammar only (decimal lengths, hexadecimal chunk sizes, CRLF lines, no folding), must name
// a loopback host with the server's port ("Host": 127.0.0.1 or localhost, so that a page on
// a rebound domain name cannot talk to it), and are answered one at a time per connection.
// A malformed request is refused (400, 413, 421, 431 or 501) and its connection closed.
class HttpServer {
public:
    using Handler = std::function<Response(const Request&)>;

    // Listens on 127.0.0.1 at `port`, 0 for an ephemeral one; port() is 0 when that failed.
    explicit HttpServer(quint16 port, HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    quint16 port() const { return port_; }
    // Called on the server's thread; until it is set, requests are answered 503.
    void setHandler(Handler handler);

private:
    class Worker;
    std::unique_ptr<QThread> thread_;
    Worker* worker_ = nullptr;
    quint16 port_ = 0;
};

} // namespace vx::devserver
