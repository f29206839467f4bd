#include "core/config/PrivateFolders.h"

#include "core/config/BundleIdentifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {
namespace {

bool isPrivateFolderOfThisUser(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid()
           && (status.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR when it is a folder of this user that only they may enter.
QString userRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateFolderOfThisUser(runtime))
        return QFile::decodeName(runtime);
    return QString();
}

// A folder of the application's own under the user's cache folder, both levels private.
QString applicationCacheFolder(const QString& name)
{
    QString cache = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    if (!cache.startsWith(QLatin1Char('/')))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = cache + QLatin1Char('/') + QLatin1String(bundleIdentifier) + QLatin1Char('/') + name;
    if (!ensurePrivateFolder(QFileInfo(folder).path()) || !ensurePrivateFolder(folder))
        return QString();
    return folder;
}

} // namespace

bool ensurePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(encoded.constData(), &status) != 0) {
        const QString parent = QFileInfo(path).path();
        if (parent != path && !QFileInfo(parent).isDir() && !QDir().mkpath(parent))
            return false;
        if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::lstat(encoded.constData(), &status) != 0)
            return false;
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return false;
    if ((status.st_mode & 077) != 0 && ::chmod(encoded.constData(), 0700) != 0)
        return false;
    return isPrivateFolderOfThisUser(encoded);
}

QString privateRuntimeFolder()
{
    if (const QString runtime = userRuntimeFolder(); !runtime.isEmpty())
        return runtime;
    return applicationCacheFolder(QStringLiteral("sockets"));
}

QString privateApplicationRunFolder()
{
    if (const QString runtime = userRuntimeFolder(); !runtime.isEmpty()) {
        const QString folder = runtime + QLatin1Char('/') + QLatin1String(bundleIdentifier);
        return ensurePrivateFolder(folder) ? folder : QString();
    }
    return applicationCacheFolder(QStringLiteral("run"));
}

bool peerIsThisUser(qintptr socketDescriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace vx
