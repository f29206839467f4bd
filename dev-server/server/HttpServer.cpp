#include "dev-server/server/HttpServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace vx::devserver {
namespace {

// A chunk-size line with its extensions; anything longer is not a chunk size.
constexpr qsizetype kMaxChunkLineBytes = 1024;
// How long a refused connection is read and dropped before it is reset, so that the client
// reads the refusal instead of losing it to a reset.
constexpr int kLingerMs = 2000;
// Bytes the socket reads ahead of the parser; past it the client waits (TCP flow control).
constexpr qint64 kReadAheadBytes = 256 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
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
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Content";
    case 424:
        return "Failed Dependency";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Visible characters, spaces and tabs, and bytes of UTF-8; no other control character.
bool isFieldValue(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

QByteArray withoutWhitespaceAround(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(begin, end - begin).toByteArray();
}

// A line that ends in a line feed without its carriage return, or holds a lone carriage return.
bool hasBareLineBreak(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return true;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] != '\n')
            return true;
    }
    return false;
}

// Digits only, no sign, no spaces; nothing when it is not that or does not fit.
std::optional<qint64> decimalNumber(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

struct ChunkSize {
    int refusal = 0; // 400 not a size, 413 larger than any body
    qint64 value = 0;
};

// Hexadecimal digits only: no sign, no "0x", no spaces.
ChunkSize chunkSize(QByteArrayView text)
{
    if (text.isEmpty())
        return {400};
    qint64 value = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return {400};
        if (value > (std::numeric_limits<qint64>::max() >> 4))
            return {413};
        value = (value << 4) | digit;
    }
    return {0, value};
}

bool isLoopbackHost(const QByteArray& host, quint16 port)
{
    QByteArray name = host;
    const qsizetype colon = host.lastIndexOf(':');
    if (colon >= 0) {
        const auto given = decimalNumber(QByteArrayView(host).sliced(colon + 1));
        if (!given || *given != port)
            return false;
        name = host.left(colon);
    }
    return name == "127.0.0.1" || name.compare("localhost", Qt::CaseInsensitive) == 0;
}

bool isSafeHeader(const QByteArray& name, const QByteArray& value)
{
    return isToken(name) && isFieldValue(value);
}

} // namespace

QByteArray Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray Request::path() const
{
    const qsizetype question = target.indexOf('?');
    return question < 0 ? target : target.left(question);
}

QByteArray Request::query() const
{
    const qsizetype question = target.indexOf('?');
    return question < 0 ? QByteArray() : target.mid(question + 1);
}

Response Response::text(int status, QByteArray body, QByteArray contentType)
{
    Response response;
    response.status = status;
    response.headers.append({"Content-Type", std::move(contentType)});
    response.body = std::move(body);
    return response;
}

class HttpServer::Worker : public QObject {
public:
    explicit Worker(HttpLimits limits) : limits_(limits) { clock_.start(); }
    // The connections go with the listener, before the list they take themselves out of.
    ~Worker() override { delete server_; }

    quint16 listen(quint16 port)
    {
        server_ = new QTcpServer(this);
        server_->setMaxPendingConnections(limits_.maxConnections);
        QObject::connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection())
                accept(socket);
        });
        if (!server_->listen(QHostAddress::LocalHost, port))
            return 0;
        port_ = server_->serverPort();
        return port_;
    }

    void setHandler(Handler handler)
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

private:
    enum class Phase { head, fixedBody, chunkSize, chunkData, chunkEnd, trailers };
    enum class Step { more, complete, refused };

    struct Connection : QObject {
        Connection(Worker* worker, QTcpSocket* socket) : QObject(socket), worker(worker), socket(socket) {}
        ~Connection() override { std::erase(worker->connections_, this); }

        Worker* worker;
        QTcpSocket* socket;
        QByteArray buffer;
        Phase phase = Phase::head;
        Request request;
        qint64 remaining = 0;
        qsizetype headBytes = 0;
        int headerCount = 0;
        bool inRequest = false; // a request's first byte has come, its last not yet
        bool busy = false;      // an answer is being written
        bool closing = false;   // refused or answered for the last time
        qint64 lastHeard = 0;
        QTimer idle;
        QTimer requestTimer;
    };

    void accept(QTcpSocket* socket)
    {
        if (qsizetype(connections_.size()) >= limits_.maxConnections && !makeRoom()) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setReadBufferSize(kReadAheadBytes);
        // Owned by the socket, so it lives exactly as long as the timers bound to it.
        auto* connection = new Connection(this, socket);
        connections_.push_back(connection);
        connection->lastHeard = clock_.elapsed();
        connection->idle.setSingleShot(true);
        connection->idle.setInterval(limits_.idleTimeoutMs);
        connection->requestTimer.setSingleShot(true);
        connection->requestTimer.setInterval(limits_.requestTimeoutMs);
        QObject::connect(&connection->idle, &QTimer::timeout, connection, [this, connection] { timedOut(connection); });
        QObject::connect(&connection->requestTimer, &QTimer::timeout, connection,
                         [this, connection] { timedOut(connection); });
        QObject::connect(socket, &QTcpSocket::readyRead, connection, [this, connection] { onReadable(connection); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connection->idle.start();
    }

    // Drops the connection that has been silent the longest and is not being answered.
    bool makeRoom()
    {
        Connection* oldest = nullptr;
        for (Connection* connection : connections_) {
            if (!connection->busy && (!oldest || connection->lastHeard < oldest->lastHeard))
                oldest = connection;
        }
        if (!oldest)
            return false;
        QTcpSocket* socket = oldest->socket;
        delete oldest;
        socket->abort();
        socket->deleteLater();
        return true;
    }

    void timedOut(Connection* connection)
    {
        if (connection->busy || connection->closing)
            return;
        if (connection->inRequest) {
            refuse(connection, 408);
            return;
        }
        QTcpSocket* socket = connection->socket;
        socket->abort();
        socket->deleteLater();
    }

    void onReadable(Connection* connection)
    {
        QTcpSocket* socket = connection->socket;
        if (connection->closing) {
            socket->readAll(); // read and dropped until the client goes or the linger ends
            return;
        }
        if (connection->busy)
            return; // taken once the answer is out; the read-ahead limit holds the client back
        const QByteArray bytes = socket->readAll();
        if (bytes.isEmpty())
            return;
        connection->lastHeard = clock_.elapsed();
        connection->buffer += bytes;
        if (!connection->inRequest) {
            connection->inRequest = true;
            connection->requestTimer.start();
        }
        connection->idle.start();
        process(connection);
    }

    void process(Connection* connection)
    {
        while (!connection->busy && !connection->closing && !connection->buffer.isEmpty()) {
            int refusal = 0;
            const Step step = advance(*connection, refusal);
            if (step == Step::more)
                return;
            if (step == Step::refused) {
                refuse(connection, refusal);
                return;
            }
            connection->requestTimer.stop();
            connection->inRequest = false;
            answer(connection);
            if (!connection->busy && !connection->buffer.isEmpty() && !connection->closing) {
                connection->inRequest = true;
                connection->requestTimer.start();
            }
        }
    }

    // Takes what it can of the buffer; `refusal` is the status when the request is refused.
    Step advance(Connection& c, int& refusal)
    {
        const auto refuse = [&refusal](int status) {
            refusal = status;
            return Step::refused;
        };
        for (;;) {
            QByteArray& buffer = c.buffer;
            switch (c.phase) {
            case Phase::head: {
                const qsizetype end = buffer.indexOf("\r\n\r\n");
                // The head only: a body may hold any bytes.
                const qsizetype headSize = end >= 0 ? end + 4 : std::min(buffer.size(), limits_.maxHeadBytes + 4);
                if (hasBareLineBreak(QByteArrayView(buffer.constData(), headSize)))
                    return refuse(400);
                if (end < 0)
                    return buffer.size() > limits_.maxHeadBytes ? refuse(431) : Step::more;
                if (end + 4 > limits_.maxHeadBytes)
                    return refuse(431);
                if (const int status = readHead(c, buffer.left(end)))
                    return refuse(status);
                buffer.remove(0, end + 4);
                c.headBytes = end + 4;
                if (const int status = chooseBody(c))
                    return refuse(status);
                if (c.phase == Phase::head)
                    return Step::complete;
                break;
            }
            case Phase::fixedBody:
            case Phase::chunkData: {
                const qint64 take = std::min<qint64>(c.remaining, buffer.size());
                c.request.body += QByteArrayView(buffer).first(take);
                buffer.remove(0, take);
                c.remaining -= take;
                if (c.remaining > 0)
                    return Step::more;
                if (c.phase == Phase::fixedBody) {
                    c.phase = Phase::head;
                    return Step::complete;
                }
                c.phase = Phase::chunkEnd;
                break;
            }
            case Phase::chunkEnd:
                if (buffer.size() < 2)
                    return Step::more;
                if (!buffer.startsWith("\r\n"))
                    return refuse(400);
                buffer.remove(0, 2);
                c.phase = Phase::chunkSize;
                break;
            case Phase::chunkSize: {
                const qsizetype end = buffer.indexOf("\r\n");
                if (end < 0) {
                    if (hasBareLineBreak(buffer))
                        return refuse(400);
                    return buffer.size() > kMaxChunkLineBytes ? refuse(400) : Step::more;
                }
                const QByteArrayView line = QByteArrayView(buffer).first(end);
                const qsizetype semicolon = line.indexOf(';');
                if (end > kMaxChunkLineBytes || !isFieldValue(line))
                    return refuse(400);
                const ChunkSize size = chunkSize(semicolon < 0 ? line : line.first(semicolon));
                if (size.refusal)
                    return refuse(size.refusal);
                if (size.value > limits_.maxBodyBytes - c.request.body.size())
                    return refuse(413);
                buffer.remove(0, end + 2);
                c.remaining = size.value;
                c.phase = size.value == 0 ? Phase::trailers : Phase::chunkData;
                break;
            }
            case Phase::trailers: {
                const qsizetype end = buffer.indexOf("\r\n");
                if (end < 0) {
                    if (hasBareLineBreak(buffer))
                        return refuse(400);
                    return c.headBytes + buffer.size() > limits_.maxHeadBytes ? refuse(431) : Step::more;
                }
                c.headBytes += end + 2;
                if (c.headBytes > limits_.maxHeadBytes)
                    return refuse(431);
                const QByteArray line = buffer.left(end);
                buffer.remove(0, end + 2);
                if (line.isEmpty()) {
                    c.phase = Phase::head;
                    return Step::complete;
                }
                // Trailers are read for their form and dropped.
                if (const int status = readHeaderLine(c, line, nullptr))
                    return refuse(status);
                break;
            }
            }
        }
    }

    // The request line and the header lines; 0 when they are well formed.
    int readHead(Connection& c, const QByteArray& head)
    {
        // Every line break was checked to be CRLF: cut at the LF, drop the CR.
        QList<QByteArray> lines = head.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            lines[i].chop(1);
        c.request = {};
        c.headerCount = 0;
        const QList<QByteArray> requestLine = lines[0].split(' ');
        if (requestLine.size() != 3)
            return 400;
        Request& request = c.request;
        request.method = requestLine[0];
        request.target = requestLine[1];
        request.version = requestLine[2];
        const auto isTargetChar = [](char byte) { return byte > 0x20 && byte < 0x7f; };
        if (!isToken(request.method) || !request.target.startsWith('/')
            || !std::all_of(request.target.begin(), request.target.end(), isTargetChar)
            || (request.version != "HTTP/1.1" && request.version != "HTTP/1.0"))
            return 400;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (const int status = readHeaderLine(c, lines[i], &request.headers))
                return status;
        }
        return 0;
    }

    int readHeaderLine(Connection& c, const QByteArray& line, HeaderList* headers)
    {
        if (++c.headerCount > limits_.maxHeaderCount)
            return 431;
        const qsizetype colon = line.indexOf(':');
        // A line starting with white space would continue the previous one (obsolete folding).
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return 400;
        const QByteArray value = withoutWhitespaceAround(QByteArrayView(line).sliced(colon + 1));
        if (!isFieldValue(value))
            return 400;
        if (headers)
            headers->append({line.left(colon), value});
        return 0;
    }

    // Checks the host and the framing of the body, and sets the phase that reads it.
    int chooseBody(Connection& c)
    {
        const Request& request = c.request;
        QList<QByteArray> hosts;
        QList<QByteArray> lengths;
        QList<QByteArray> codings;
        for (const auto& [name, value] : request.headers) {
            if (name.compare("Host", Qt::CaseInsensitive) == 0)
                hosts.append(value);
            else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                lengths.append(value);
            else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
                codings.append(value);
        }
        if (hosts.size() != 1)
            return 400;
        if (!isLoopbackHost(hosts[0], port_))
            return 421;
        if (!codings.isEmpty()) {
            if (!lengths.isEmpty() || request.version != "HTTP/1.1")
                return 400;
            if (codings.size() != 1 || codings[0].compare("chunked", Qt::CaseInsensitive) != 0)
                return 501;
            c.phase = Phase::chunkSize;
            return 0;
        }
        if (lengths.isEmpty()) {
            c.phase = Phase::head;
            return 0;
        }
        const auto length = decimalNumber(lengths[0]);
        if (!length
            || std::any_of(lengths.begin(), lengths.end(), [&](const QByteArray& other) { return other != lengths[0]; }))
            return 400;
        if (*length > limits_.maxBodyBytes)
            return 413;
        c.remaining = *length;
        c.phase = *length == 0 ? Phase::head : Phase::fixedBody;
        return 0;
    }

    class Live : public LiveBody {
    public:
        Live(QPointer<QTcpSocket> socket, std::function<void()> finished)
            : socket_(std::move(socket))
            , finished_(std::move(finished))
        {
        }
        bool isOpen() const override { return socket_ && socket_->state() == QAbstractSocket::ConnectedState && !done_; }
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

    void answer(Connection* connection)
    {
        const Request request = std::exchange(connection->request, {});
        bool last = request.version == "HTTP/1.0";
        for (const QByteArray& option : request.header("Connection").split(','))
            last = last || withoutWhitespaceAround(option).compare("close", Qt::CaseInsensitive) == 0;
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            handler = handler_;
        }
        Response response = handler ? handler(request) : Response::text(503, "Starting.");
        const bool headersSafe = std::all_of(response.headers.begin(), response.headers.end(),
                                             [](const auto& header) { return isSafeHeader(header.first, header.second); });
        if (!headersSafe)
            response = Response::text(500, "The answer could not be written.");
        send(connection, std::move(response), last);
    }

    void send(Connection* connection, Response response, bool last)
    {
        QTcpSocket* socket = connection->socket;
        const bool live = bool(response.live);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers) {
            if (name.compare("Content-Length", Qt::CaseInsensitive) != 0
                && name.compare("Transfer-Encoding", Qt::CaseInsensitive) != 0
                && name.compare("Connection", Qt::CaseInsensitive) != 0)
                head += name + ": " + value + "\r\n";
        }
        head += live ? QByteArray("Transfer-Encoding: chunked\r\n")
                     : "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (last)
            head += "Connection: close\r\n";
        head += "\r\n";

        connection->busy = true;
        connection->idle.stop();
        socket->write(head);
        if (!live) {
            socket->write(response.body);
            socket->flush();
            if (last) {
                closeAfterWriting(connection);
                return;
            }
            // The caller's loop goes on with what is buffered.
            connection->busy = false;
            connection->idle.start();
            return;
        }
        socket->flush();
        QPointer<Connection> guard = connection;
        auto finished = [this, guard, last] {
            if (guard)
                done(guard, last);
        };
        // Called also when the client has gone: the producer learns it from isOpen.
        response.live(std::make_shared<Live>(QPointer<QTcpSocket>(socket), std::move(finished)));
    }

    // A live answer has ended.
    void done(Connection* connection, bool last)
    {
        if (last) {
            closeAfterWriting(connection);
            return;
        }
        connection->busy = false;
        connection->idle.start();
        // Later, not inside the producer's call: what came while the answer was written.
        QTimer::singleShot(0, connection, [this, connection] {
            process(connection);
            onReadable(connection);
        });
    }

    void refuse(Connection* connection, int status)
    {
        Response response = Response::text(status, reasonPhrase(status) + "\n");
        connection->buffer.clear();
        QTcpSocket* socket = connection->socket;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n"
                          + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: "
                          + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + response.body);
        socket->flush();
        closeAfterWriting(connection);
    }

    // Sends everything written, then says the server is done (the client sees the end of the
    // stream) and drops what the client still sends until it goes or the linger ends.
    void closeAfterWriting(Connection* connection)
    {
        connection->closing = true;
        connection->busy = false;
        connection->idle.stop();
        connection->requestTimer.stop();
        QTcpSocket* socket = connection->socket;
        socket->readAll();
        const auto shutDownWriting = [socket] {
            if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
                ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        };
        if (socket->bytesToWrite() == 0)
            shutDownWriting();
        else
            QObject::connect(socket, &QTcpSocket::bytesWritten, connection, shutDownWriting);
        QTimer::singleShot(kLingerMs, connection, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }

    HttpLimits limits_;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    QElapsedTimer clock_;
    std::vector<Connection*> connections_;
    std::mutex mutex_;
    Handler handler_;
};

HttpServer::HttpServer(quint16 port, HttpLimits limits) : thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(QStringLiteral("DevHttpServer"));
    worker_ = new Worker(limits);
    worker_->moveToThread(thread_.get());
    thread_->start();
    QMetaObject::invokeMethod(
        worker_, [this, port] { port_ = worker_->listen(port); }, Qt::BlockingQueuedConnection);
}

HttpServer::~HttpServer()
{
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

void HttpServer::setHandler(Handler handler)
{
    worker_->setHandler(std::move(handler));
}

} // namespace vx::devserver
