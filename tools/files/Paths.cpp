#include "tools/files/Paths.h"

#include "core/files/HomeFolder.h"

#include <QStringList>

namespace vx::tools {

QString standardizedPath(const QString& path)
{
    const QString expanded = homeFolder::expandingTilde(path);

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

} // namespace vx::tools
