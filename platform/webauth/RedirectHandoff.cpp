#include "platform/webauth/RedirectHandoff.h"

#include "core/config/BundleIdentifier.h"
#include "core/config/PrivateFolders.h"

#include <QDir>
#include <QLocalSocket>

namespace vx {

QString redirectHandoffSocketPath()
{
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QLatin1String(bundleIdentifier) + QStringLiteral(".webauth"));
}

bool handOffRedirect(const QUrl& url, const QString& socketPath, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // The code goes only to a listener of this user, whoever made the path.
    if (!peerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(url.toEncoded(QUrl::FullyEncoded) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        reply += socket.readAll();
        if (reply.size() > 64)
            return false;
    }
    return reply == "accepted\n";
}

} // namespace vx
