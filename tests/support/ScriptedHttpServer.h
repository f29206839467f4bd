#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QThread;

namespace vx::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray version;
    HeaderList headers; // in order, names as sent
    QByteArray body;    // decoded from chunked transfer when it was chunked
    QByteArray raw;     // the request's bytes as received

    // First value of a header, by case-insensitive name; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QByteArray path() const;  // target without the query
    QByteArray query() const; // after '?', without it
};

// The body of a live response, written as its producer goes: each write is one chunk of a
// chunked body. Use it only on the server's thread (from the handler and from timers or
// objects created there); once the client has gone, writes do nothing and isOpen is false.
class LiveBody {
public:
    virtual ~LiveBody() = default;
    virtual bool isOpen() const = 0;
    // An object of the server's thread that lives as long as the connection: timers and
    // connections bound to it end with it. Null once the client has gone.
    virtual QObject* context() const = 0;
    virtual void write(const QByteArray& bytes) = 0;
    // Ends the body with the last chunk; the connection then takes its next request.
    virtual void finish() = 0;
    // Resets the connection without the last chunk.
    virtual void abort() = 0;
};

struct ScriptedResponse {
    struct Piece {
        int delayMs = 0;
        QByteArray bytes;
    };

    int status = 200;
    QByteArray reason; // derived from the status when empty
    HeaderList headers;
    QByteArray body;
    // Non-empty: the body is sent with chunked transfer encoding, one chunk per piece, each
    // after its delay (counted from the previous piece). `body` is ignored.
    std::vector<Piece> pieces;
    // After the pieces, reset the connection without the final chunk. Note that
    // QNetworkAccessManager does not always report a chunked body cut short as an error:
    // code that reads a stream must notice a missing end itself.
    bool closeMidStream = false;
    // Wait before writing the status line.
    int headDelayMs = 0;
    // Set: the body is chunked and written by this producer, called on the server's thread
    // right after the head is sent. `body` and `pieces` are ignored.
    std::function<void(std::shared_ptr<LiveBody>)> live;

    static ScriptedResponse text(int status, QByteArray body, QByteArray contentType = "text/plain");
    static ScriptedResponse json(int status, QByteArray body);
    static ScriptedResponse eventStream(std::vector<Piece> pieces);
};

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, on a thread of its own so that it
// answers whatever the test thread is doing. It records every request and answers from a
// queue of scripted responses, then from the handler, else with 404. The handler may answer
// with a live body, which stays open for as long as its producer wants.
class ScriptedHttpServer {
public:
    // Listens on 127.0.0.1 at `port`, 0 for an ephemeral one; port() is 0 when that failed.
    explicit ScriptedHttpServer(quint16 port = 0);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" + path.
    QUrl url(const QString& path = QStringLiteral("/")) const;

    void enqueue(ScriptedResponse response);
    // Called on the server's thread for requests that find the queue empty.
    void setHandler(std::function<ScriptedResponse(const RecordedRequest&)> handler);

    // Off: requests are answered but not kept (a long-running server).
    void setRecording(bool recording);

    std::vector<RecordedRequest> requests() const;
    // Waits (running the calling thread's event loop) until `count` requests have arrived.
    bool waitForRequests(size_t count, int timeoutMs = 5000) const;
    // Connections accepted so far.
    int connectionCount() const;

private:
    class Worker;
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QThread> thread_;
    Worker* worker_ = nullptr;
    quint16 port_ = 0;
};

} // namespace vx::test
