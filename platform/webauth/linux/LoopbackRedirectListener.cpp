#include "platform/webauth/linux/LoopbackRedirectListener.h"

#include "core/runtime/Scheduler.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrlQuery>

#include <sys/socket.h>

namespace vx {
namespace {

constexpr qsizetype maximumHead = 16 * 1024;

const QByteArray returnPage =
    QByteArrayLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>Vextaro</title></head>"
                      "<body><p>You can close this tab and return to Vextaro.</p></body></html>");

const QByteArray wrongStatePage =
    QByteArrayLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>Vextaro</title></head>"
                      "<body><p>This link does not belong to the sign-in Vextaro is waiting for.</p></body></html>");

QHostAddress listenAddress(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    return QHostAddress(host);
}

QString pathOrRoot(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace

LoopbackRedirectListener::LoopbackRedirectListener(QUrl redirectURL, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , redirectURL_(std::move(redirectURL))
    , scheduler_(scheduler)
{
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackRedirectListener::accept);
}

LoopbackRedirectListener::~LoopbackRedirectListener()
{
    close();
}

bool LoopbackRedirectListener::canReceive(const QUrl& redirectURL)
{
    if (redirectURL.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress address = listenAddress(redirectURL.host());
    return !address.isNull() && address.isLoopback();
}

bool LoopbackRedirectListener::listen(QString* reason)
{
    const int port = redirectURL_.port(80);
    if (!server_.listen(listenAddress(redirectURL_.host()), quint16(port))) {
        if (reason)
            *reason = server_.errorString();
        return false;
    }
    return true;
}

void LoopbackRedirectListener::close()
{
    if (server_.isListening())
        server_.close();
    const auto sockets = connections_.keys();
    for (Connection& connection : connections_) {
        connection.deadline.cancel();
        connection.silence.cancel();
    }
    connections_.clear();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void LoopbackRedirectListener::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        if (connections_.size() >= maximumConnections) {
            // Full: the oldest connection that has sent nothing makes room, so that a local
            // process holding silent connections cannot keep the browser out.
            QTcpSocket* oldest = nullptr;
            for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
                if (hasSentNothing(it.key(), it.value()) && (!oldest || it->order < connections_[oldest].order))
                    oldest = it.key();
            }
            if (!oldest) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            cutOff(oldest);
        }
        socket->setParent(this);
        // A client that has not sent its whole request by the deadline is cut off, and one that
        // has sent nothing at all much sooner.
        auto deadline = scheduler_.schedule(readDeadline, [this, socket] {
            if (connections_.contains(socket))
                cutOff(socket);
        });
        auto silence = scheduler_.schedule(silenceDeadline, [this, socket] {
            const auto found = connections_.constFind(socket);
            if (found != connections_.cend() && hasSentNothing(socket, *found))
                cutOff(socket);
        });
        connections_.insert(socket, Connection{{}, deadline, silence, nextOrder_++});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

bool LoopbackRedirectListener::hasSentNothing(QTcpSocket* socket, const Connection& connection)
{
    if (!connection.buffer.isEmpty() || socket->bytesAvailable() > 0)
        return false;
    // Bytes the kernel holds that the event loop has not read yet count as sent.
    char byte = 0;
    const ssize_t peeked = ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked <= 0;
}

void LoopbackRedirectListener::cutOff(QTcpSocket* socket)
{
    if (auto found = connections_.find(socket); found != connections_.end()) {
        found->deadline.cancel();
        found->silence.cancel();
        connections_.erase(found);
    }
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void LoopbackRedirectListener::drop(QTcpSocket* socket)
{
    auto found = connections_.find(socket);
    if (found == connections_.end())
        return;
    found->deadline.cancel();
    found->silence.cancel();
    connections_.erase(found);
    socket->deleteLater();
}

void LoopbackRedirectListener::answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& body)
{
    socket->disconnect(this);
    if (auto found = connections_.find(socket); found != connections_.end()) {
        found->deadline.cancel();
        found->silence.cancel();
        connections_.erase(found);
    }
    socket->write("HTTP/1.1 " + status
                  + "\r\n"
                    "Content-Type: text/html; charset=utf-8\r\n"
                    "Cache-Control: no-store\r\n"
                    "Connection: close\r\n"
                    "Content-Length: "
                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // The socket outlives the listener and closes itself once the answer is out.
    socket->setParent(nullptr);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    else
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void LoopbackRedirectListener::read(QTcpSocket* socket)
{
    auto found = connections_.find(socket);
    if (found == connections_.end())
        return;
    QByteArray& buffer = found->buffer;
    buffer.append(socket->readAll());
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer.size() > maximumHead)
            answer(socket, "431 Request Header Fields Too Large", {});
        return;
    }
    const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.") || !parts[1].startsWith('/')) {
        answer(socket, "400 Bad Request", {});
        return;
    }
    const QUrl target =
        QUrl::fromEncoded("http://" + redirectURL_.host(QUrl::FullyEncoded).toUtf8() + parts[1], QUrl::StrictMode);
    if (!target.isValid() || pathOrRoot(target.path()) != pathOrRoot(redirectURL_.path())) {
        answer(socket, "404 Not Found", {});
        return;
    }
    if (parts[0] != "GET") {
        answer(socket, "405 Method Not Allowed", {});
        return;
    }

    if (!expectedState_.isEmpty()) {
        const QUrlQuery query(target);
        if (!query.hasQueryItem(QStringLiteral("state"))
            || query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != expectedState_) {
            answer(socket, "400 Bad Request", wrongStatePage);
            return;
        }
    }

    QUrl url = redirectURL_;
    url.setQuery(target.hasQuery() ? target.query(QUrl::FullyEncoded) : QString(), QUrl::StrictMode);
    url.setFragment(QString());
    answer(socket, "200 OK", returnPage);
    close();
    Q_EMIT redirected(url);
}

} // namespace vx
