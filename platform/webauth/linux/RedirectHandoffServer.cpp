#include "platform/webauth/linux/RedirectHandoffServer.h"

#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace vx {
namespace {

constexpr qsizetype maximumMessage = 64 * 1024;

} // namespace

RedirectHandoffServer::RedirectHandoffServer(QString scheme, QString socketPath, QObject* parent)
    : QObject(parent)
    , scheme_(std::move(scheme))
    , socketPath_(std::move(socketPath))
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &RedirectHandoffServer::accept);
}

RedirectHandoffServer::~RedirectHandoffServer()
{
    close();
}

bool RedirectHandoffServer::listen(QString* reason)
{
    {
        // A live socket belongs to another instance that waits for its own sign-in.
        QLocalSocket probe;
        probe.connectToServer(socketPath_);
        if (probe.waitForConnected(200)) {
            probe.abort();
            if (reason)
                *reason = QStringLiteral("Another instance is waiting for a sign-in.");
            return false;
        }
    }
    QLocalServer::removeServer(socketPath_);
    if (!server_.listen(socketPath_)) {
        if (reason)
            *reason = server_.errorString();
        return false;
    }
    return true;
}

void RedirectHandoffServer::close()
{
    if (server_.isListening())
        server_.close();
    const auto sockets = buffers_.keys();
    buffers_.clear();
    for (QLocalSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool RedirectHandoffServer::isSameUser(QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

void RedirectHandoffServer::accept()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        if (!isSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        buffers_.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void RedirectHandoffServer::read(QLocalSocket* socket)
{
    auto found = buffers_.find(socket);
    if (found == buffers_.end())
        return;
    found->append(socket->readAll());
    const qsizetype end = found->indexOf('\n');
    if (end < 0) {
        if (found->size() > maximumMessage) {
            buffers_.erase(found);
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const QUrl url = QUrl::fromEncoded(found->left(end), QUrl::StrictMode);
    buffers_.erase(found);
    const bool accepted = url.isValid() && url.scheme().compare(scheme_, Qt::CaseInsensitive) == 0;
    // The socket outlives the server and goes once the answer is out.
    socket->disconnect(this);
    socket->setParent(nullptr);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(accepted ? "accepted\n" : "refused\n");
    socket->disconnectFromServer();
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
    if (!accepted)
        return;
    close();
    Q_EMIT redirected(url);
}

} // namespace vx
