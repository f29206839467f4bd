#include "dev-server/server/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace vx::devserver {
namespace {

constexpr QFileDevice::Permissions userOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 077) != 0)
        return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
    return true;
}

// Names are the server's own ("state.json", "files/<id>"): no way out of the folder.
bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return parts.size() <= 2;
}

} // namespace

StateFolder::StateFolder(QString path) : path_(std::move(path))
{
    if (path_.isEmpty())
        return;
    const QDir dir(path_);
    if (!dir.exists() && !QDir().mkpath(path_))
        return;
    valid_ = isPrivateFolder(path_);
}

std::optional<QByteArray> StateFolder::read(const QString& name) const
{
    if (!valid_ || !isPlainName(name))
        return std::nullopt;
    QFile file(QDir(path_).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool StateFolder::write(const QString& name, const QByteArray& bytes) const
{
    if (!valid_ || !isPlainName(name))
        return false;
    const QString target = QDir(path_).filePath(name);
    const QString folder = QFileInfo(target).absolutePath();
    if (folder != QFileInfo(path_).absoluteFilePath() && !QDir().mkpath(folder))
        return false;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(userOnly);
    file.write(bytes);
    return file.commit();
}

bool StateFolder::remove(const QString& name) const
{
    if (!valid_ || !isPlainName(name))
        return false;
    return QFile::remove(QDir(path_).filePath(name));
}

} // namespace vx::devserver
