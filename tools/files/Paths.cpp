#include "tools/files/Paths.h"

#include <QDir>
#include <QStringList>

namespace vx::tools {

QString homeDirectoryPath()
{
    QString home = QDir::homePath();
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    return home;
}

QString standardizedPath(const QString& path)
{
    QString expanded = path;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        expanded = homeDirectoryPath() + path.mid(1);

    const bool absolute = expanded.startsWith(QLatin1Char('/'));
    QStringList parts;
    for (const QString& component : expanded.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..") && absolute) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(component);
    }
    const QString joined = parts.join(QLatin1Char('/'));
    return absolute ? QLatin1Char('/') + joined : joined;
}

QString deletingLastPathComponent(const QString& standardPath)
{
    const qsizetype slash = standardPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return standardPath.left(slash);
}

QString abbreviatingWithTildeInPath(const QString& path)
{
    const QString home = homeDirectoryPath();
    if (home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace vx::tools
