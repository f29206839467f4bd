#include "core/files/HomeFolder.h"

#include <QDir>

namespace vx::homeFolder {
namespace {

QString withoutTrailingSeparators(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

QString path()
{
    return withoutTrailingSeparators(QDir::homePath());
}

QString expandingTilde(const QString& path, const QString& home)
{
    const QString folder = withoutTrailingSeparators(home);
    if (path == QLatin1String("~"))
        return folder;
    if (!path.startsWith(QLatin1String("~/")))
        return path;
    // A home at the root must not make "~/x" into "//x".
    return folder == QLatin1String("/") ? path.mid(1) : folder + path.mid(1);
}

QString abbreviatingTilde(const QString& path, const QString& home)
{
    const QString folder = withoutTrailingSeparators(home);
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return path;
    if (path == folder)
        return QStringLiteral("~");
    if (path.startsWith(folder + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(folder.size());
    return path;
}

} // namespace vx::homeFolder
