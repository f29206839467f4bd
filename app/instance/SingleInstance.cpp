#include "app/instance/SingleInstance.h"

#include "core/config/BundleIdentifier.h"
#include "core/config/PrivateFolders.h"
#include "core/runtime/Log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vx {
namespace {

const QStringList knownRequests = {QStringLiteral("reopen"), QStringLiteral("chat"), QStringLiteral("all-chats"),
                                   QStringLiteral("settings"), QStringLiteral("quit")};

} // namespace

QString SingleInstance::defaultServerName()
{
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QLatin1String(bundleIdentifier) + QStringLiteral(".instance"));
}

SingleInstance::SingleInstance(QString serverName, QObject* parent) : QObject(parent), serverName_(std::move(serverName)) {}

SingleInstance::~SingleInstance()
{
    // The socket goes (its file removed) while the lock is still held: the next instance may
    // take the lock the moment it is released, and its socket then lies at the same path.
    delete server_;
    server_ = nullptr;
    if (lock_ >= 0)
        ::close(lock_);
}

bool SingleInstance::handOffToStartingInstance(const QString& request, const QString& serverName, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (handOff(request, serverName, 1000))
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool SingleInstance::handOff(const QString& request, const QString& serverName, int timeoutMs)
{
    if (serverName.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Only an instance of this user is told anything, whoever made the path.
    if (!peerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The instance answers once it has taken the request.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

bool SingleInstance::listen()
{
    if (serverName_.isEmpty())
        return false;
    // The socket belongs to whoever holds the lock beside it, for as long as its process
    // lives: a second launch at the same moment never removes the first one's socket.
    if (lock_ < 0) {
        const QByteArray lockPath = QFile::encodeName(serverName_ + QStringLiteral(".lock"));
        lock_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_ < 0)
            return false;
        if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock_);
            lock_ = -1;
            return false; // another instance runs or is starting
        }
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName_)) {
        // A socket file left by a process that ended without removing it.
        QLocalServer::removeServer(serverName_);
        if (!server_->listen(serverName_)) {
            log::warning("SingleInstance",
                         QStringLiteral("cannot listen for later launches: %1").arg(server_->errorString()));
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            const QString request = QString::fromUtf8(socket->readLine(64)).trimmed();
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (knownRequests.contains(request))
                Q_EMIT requested(request);
        });
    }
}

} // namespace vx
