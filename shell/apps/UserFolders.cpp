#include "shell/apps/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

namespace vx {
namespace {

// The assignments of user-dirs.dirs: XDG_MUSIC_DIR="$HOME/Music", values as the shell reads
// them (double quotes, backslash escapes), absolute or under "$HOME/".
QHash<QString, QString> readUserDirs(const QString& file)
{
    QHash<QString, QString> folders;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return folders;
    const QString home = QDir::homePath();
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(in.readLine(64 * 1024)).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (line.startsWith(u'#') || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        QString raw = line.mid(equals + 1).trimmed();
        if (raw.size() < 2 || !raw.startsWith(u'"') || !raw.endsWith(u'"'))
            continue;
        raw = raw.mid(1, raw.size() - 2);
        QString value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'\\' && i + 1 < raw.size())
                ++i;
            value += raw[i];
        }
        if (value == u"$HOME" || value.startsWith(QStringLiteral("$HOME/")))
            value = home + value.mid(5);
        else if (!value.startsWith(u'/'))
            continue;
        folders.insert(key, QDir::cleanPath(value));
    }
    return folders;
}

} // namespace

QList<QUrl> standardUserFolderURLs()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QHash<QString, QString> folders = readUserDirs(config + QStringLiteral("/user-dirs.dirs"));
    const QString home = QDir::cleanPath(QDir::homePath());
    QList<QUrl> urls;
    for (const char* key : {"XDG_MUSIC_DIR", "XDG_VIDEOS_DIR", "XDG_DESKTOP_DIR", "XDG_PICTURES_DIR", "XDG_DOCUMENTS_DIR",
                            "XDG_DOWNLOAD_DIR"}) {
        const QString folder = folders.value(QLatin1String(key));
        if (!folder.isEmpty() && folder != home)
            urls.push_back(QUrl::fromLocalFile(folder));
    }
    return urls;
}

std::optional<QUrl> iCloudDriveDirectoryURL()
{
    return std::nullopt;
}

QList<QUrl> cloudStorageFolderURLs()
{
    return {};
}

} // namespace vx
