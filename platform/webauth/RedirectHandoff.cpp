#include "platform/webauth/RedirectHandoff.h"

#include "core/config/BundleIdentifier.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace vx {

QString redirectHandoffSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QLatin1String(bundleIdentifier) + QStringLiteral(".webauth"));
}

bool handOffRedirect(const QUrl& url, const QString& socketPath, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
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
