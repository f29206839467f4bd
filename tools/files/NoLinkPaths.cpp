#include "tools/files/NoLinkPaths.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::tools {

QString FolderIdentity::toString() const
{
    return QStringLiteral("%1:%2").arg(device).arg(inode);
}

std::optional<FolderIdentity> FolderIdentity::fromString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    bool deviceOk = false;
    bool inodeOk = false;
    FolderIdentity identity;
    if (parts.size() == 2) {
        identity.device = parts[0].toULongLong(&deviceOk);
        identity.inode = parts[1].toULongLong(&inodeOk);
    }
    if (!deviceOk || !inodeOk)
        return std::nullopt;
    return identity;
}

int openWithoutLinks(const QByteArray& absolutePath, int flags)
{
    if (!absolutePath.startsWith('/')) {
        errno = EINVAL;
        return -1;
    }
    QList<QByteArray> components = absolutePath.split('/');
    components.removeAll(QByteArray());
    if (components.isEmpty())
        return ::open("/", flags | O_CLOEXEC);
    int folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return -1;
    for (qsizetype index = 0; index < components.size(); ++index) {
        const QByteArray& name = components[index];
        if (name == "." || name == "..") {
            ::close(folder);
            errno = EINVAL;
            return -1;
        }
        const bool last = index + 1 == components.size();
        const int next = ::openat(folder, name.constData(),
                                  last ? flags | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(folder);
        if (next < 0) {
            errno = error;
            return -1;
        }
        folder = next;
    }
    return folder;
}

std::optional<FolderIdentity> identityOfDescriptor(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return FolderIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

std::optional<FolderIdentity> folderIdentityWithoutLinks(const QString& absolutePath)
{
    const int descriptor = openWithoutLinks(QFile::encodeName(absolutePath), O_PATH | O_DIRECTORY);
    if (descriptor < 0)
        return std::nullopt;
    const std::optional<FolderIdentity> identity = identityOfDescriptor(descriptor);
    ::close(descriptor);
    return identity;
}

std::optional<QString> realLocation(const QString& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path.isEmpty() ? QStringLiteral(".") : path).constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

} // namespace vx::tools
