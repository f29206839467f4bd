#include "tests/support/ScriptedHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <deque>
#include <mutex>

namespace vx::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 422:
        return "Unprocessable Content";
    case 424:
        return "Failed Dependency";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool hasHeaderIn(const HeaderList& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    return hasHeaderIn(headers, name);
}

QByteArray RecordedRequest::path() const
{
    const qsizetype question = target.indexOf('?');
    return question < 0 ? target : target.left(question);
}

QByteArray RecordedRequest::query() const
{
    const qsizetype question = target.indexOf('?');
    return question < 0 ? QByteArray() : target.mid(question + 1);
}

ScriptedResponse ScriptedResponse::text(int status, QByteArray body, QByteArray contentType)
{
    ScriptedResponse response;
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    response.body = std::move(body);
    return response;
}

ScriptedResponse ScriptedResponse::json(int status, QByteArray body)
{
    return text(status, std::move(body), "application/json");
}

ScriptedResponse ScriptedResponse::eventStream(std::vector<Piece> pieces)
{
    ScriptedResponse response;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/event-stream")));
    response.pieces = std::move(pieces);
    return response;
}

struct ScriptedHttpServer::Shared {
    mutable std::mutex mutex;
    std::deque<ScriptedResponse> queue;
    std::function<ScriptedResponse(const RecordedRequest&)> handler;
    std::vector<RecordedRequest> requests;
    bool recording = true;
    int connections = 0;

    ScriptedResponse next(const RecordedRequest& request)
    {
        std::function<ScriptedResponse(const RecordedRequest&)> fallback;
        {
            std::lock_guard lock(mutex);
            if (recording)
                requests.push_back(request);
            if (!queue.empty()) {
                ScriptedResponse response = std::move(queue.front());
                queue.pop_front();
                return response;
            }
            fallback = handler;
        }
        if (fallback)
            return fallback(request);
        return ScriptedResponse::text(404, "no scripted response");
    }
};

class ScriptedHttpServer::Worker : public QObject {
public:
    explicit Worker(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    quint16 listen(quint16 port)
    {
        server_ = new QTcpServer(this);
        QObject::connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                {
                    std::lock_guard lock(shared_->mutex);
                    ++shared_->connections;
                }
                // Small pieces of a stream go out at once rather than waiting on the peer's
                // delayed acknowledgement.
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                // Owned by the socket, so it lives exactly as long as the timers bound to it.
                auto* state = new Connection(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, state, [this, state] { onReadable(state); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        if (!server_->listen(QHostAddress::LocalHost, port))
            return 0;
        return server_->serverPort();
    }

private:
    struct Connection : QObject {
        explicit Connection(QTcpSocket* s) : QObject(s), socket(s) {}
        QTcpSocket* socket;
        QByteArray buffer;
        bool busy = false; // an answer is still being written
    };

    void onReadable(Connection* connection)
    {
        connection->buffer += connection->socket->readAll();
        parse(connection);
    }

    // Takes complete requests off the buffer, one at a time, answering each.
    void parse(Connection* connection)
    {
        while (!connection->busy) {
            QByteArray& buffer = connection->buffer;
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            RecordedRequest request;
            const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            request.version = requestLine.value(2);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            qsizetype consumed = headEnd + 4;
            if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
                qsizetype cursor = consumed;
                bool complete = false;
                QByteArray body;
                for (;;) {
                    const qsizetype lineEnd = buffer.indexOf("\r\n", cursor);
                    if (lineEnd < 0)
                        break;
                    bool ok = false;
                    const qsizetype size =
                        buffer.mid(cursor, lineEnd - cursor).split(';').value(0).trimmed().toLongLong(&ok, 16);
                    if (!ok)
                        break;
                    if (size == 0) {
                        const qsizetype trailerEnd = buffer.indexOf("\r\n", lineEnd + 2);
                        if (trailerEnd < 0)
                            break;
                        cursor = trailerEnd + 2;
                        complete = true;
                        break;
                    }
                    if (buffer.size() < lineEnd + 2 + size + 2)
                        break;
                    body += buffer.mid(lineEnd + 2, size);
                    cursor = lineEnd + 2 + size + 2;
                }
                if (!complete)
                    return;
                request.body = body;
                consumed = cursor;
            } else {
                const qsizetype length = request.header("Content-Length").toLongLong();
                if (buffer.size() < consumed + length)
                    return;
                request.body = buffer.mid(consumed, length);
                consumed += length;
            }
            request.raw = buffer.left(consumed);
            buffer.remove(0, consumed);
            respond(connection, shared_->next(request));
        }
    }

    class Live : public LiveBody {
    public:
        Live(QPointer<QTcpSocket> socket, std::function<void()> finished)
            : socket_(std::move(socket))
            , finished_(std::move(finished))
        {
        }
        bool isOpen() const override { return socket_ && !done_; }
        QObject* context() const override { return socket_.data(); }
        void write(const QByteArray& bytes) override
        {
            if (!isOpen() || bytes.isEmpty())
                return;
            socket_->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
            socket_->flush();
        }
        void finish() override
        {
            if (!isOpen())
                return;
            done_ = true;
            socket_->write("0\r\n\r\n");
            socket_->flush();
            finished_();
        }
        void abort() override
        {
            if (!isOpen())
                return;
            done_ = true;
            socket_->abort();
        }

    private:
        QPointer<QTcpSocket> socket_;
        std::function<void()> finished_;
        bool done_ = false;
    };

    void respond(Connection* connection, ScriptedResponse response)
    {
        QPointer<QTcpSocket> socket = connection->socket;
        const bool streamed = !response.pieces.empty() || response.live;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                          + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        if (streamed)
            head += "Transfer-Encoding: chunked\r\n";
        else if (!hasHeaderIn(response.headers, "Content-Length"))
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "\r\n";

        connection->busy = true;
        auto finish = [this, connection, socket] {
            if (!socket)
                return;
            connection->busy = false;
            parse(connection);
        };
        auto writeHead = [socket, head, body = response.body, streamed] {
            if (!socket)
                return;
            socket->write(head);
            if (!streamed)
                socket->write(body);
            socket->flush();
        };

        if (response.live) {
            QTimer::singleShot(response.headDelayMs, socket, [socket, writeHead, finish, live = std::move(response.live)] {
                writeHead();
                // Called also when the client has gone: the producer learns it from isOpen.
                live(std::make_shared<Live>(socket, finish));
            });
            return;
        }
        if (!streamed) {
            QTimer::singleShot(response.headDelayMs, socket, [writeHead, finish] {
                writeHead();
                finish();
            });
            return;
        }
        int at = response.headDelayMs;
        QTimer::singleShot(at, socket, writeHead);
        for (const auto& piece : response.pieces) {
            at += piece.delayMs;
            QTimer::singleShot(at, socket, [socket, bytes = piece.bytes] {
                if (!socket || bytes.isEmpty())
                    return;
                socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
                socket->flush();
            });
        }
        const bool close = response.closeMidStream;
        QTimer::singleShot(at, socket, [socket, close, finish] {
            if (!socket)
                return;
            if (close) {
                // Everything written so far reaches the client first: a reset sent with
                // unread data in flight lets the client's kernel discard the response, and
                // the client would see a connection that never answered (and retry it).
                socket->disconnectFromHost();
                return;
            }
            socket->write("0\r\n\r\n");
            socket->flush();
            finish();
        });
    }

    std::shared_ptr<Shared> shared_;
    QTcpServer* server_ = nullptr;
};

ScriptedHttpServer::ScriptedHttpServer(quint16 port)
    : shared_(std::make_shared<Shared>())
    , thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(QStringLiteral("ScriptedHttpServer"));
    worker_ = new Worker(shared_);
    worker_->moveToThread(thread_.get());
    thread_->start();
    QMetaObject::invokeMethod(
        worker_, [this, port] { port_ = worker_->listen(port); }, Qt::BlockingQueuedConnection);
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

quint16 ScriptedHttpServer::port() const
{
    return port_;
}

QUrl ScriptedHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

void ScriptedHttpServer::enqueue(ScriptedResponse response)
{
    std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(std::move(response));
}

void ScriptedHttpServer::setHandler(std::function<ScriptedResponse(const RecordedRequest&)> handler)
{
    std::lock_guard lock(shared_->mutex);
    shared_->handler = std::move(handler);
}

void ScriptedHttpServer::setRecording(bool recording)
{
    std::lock_guard lock(shared_->mutex);
    shared_->recording = recording;
}

std::vector<RecordedRequest> ScriptedHttpServer::requests() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->requests;
}

int ScriptedHttpServer::connectionCount() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->connections;
}

bool ScriptedHttpServer::waitForRequests(size_t count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->requests.size() >= count)
                return true;
        }
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

} // namespace vx::test
