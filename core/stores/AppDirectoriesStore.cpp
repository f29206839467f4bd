#include "core/stores/AppDirectoriesStore.h"

#include "core/preferences/PreferenceSets.h"
#include "core/preferences/Preferences.h"

namespace vx {
namespace {
const QString kKey = QStringLiteral("app_directories");
}

AppDirectoriesStore::AppDirectoriesStore(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
    // Installed applications are found through their desktop entries.
    , builtInList_{
          QStringLiteral("/usr/share/applications"),
          QStringLiteral("/usr/local/share/applications"),
          QStringLiteral("~/.local/share/applications"),
          QStringLiteral("/var/lib/flatpak/exports/share/applications"),
          QStringLiteral("~/.local/share/flatpak/exports/share/applications"),
      }
{
}

AppDirectoriesStore& AppDirectoriesStore::shared()
{
    static auto* store = new AppDirectoriesStore(Preferences::shared());
    return *store;
}

QSet<QString> AppDirectoriesStore::userDirectories() const
{
    return readStringSet(preferences_, kKey);
}

void AppDirectoriesStore::setUserDirectories(const QSet<QString>& directories)
{
    writeStringSet(preferences_, kKey, directories);
    Q_EMIT userDirectoriesChanged();
}

void AppDirectoriesStore::add(const QString& path)
{
    if (path.isEmpty())
        return;
    QSet<QString> directories = userDirectories();
    directories.insert(path);
    setUserDirectories(directories);
}

} // namespace vx
