#include "documents/locations/DocumentLocationsManager.h"

#include "core/preferences/Preferences.h"
#include "documents/locations/FileFilters.h"

#include <QDir>
#include <QFileInfo>

namespace vx {

namespace {

QString descriptionOf(DocumentLocationsManager::ValidationError::Case errorCase)
{
    using Case = DocumentLocationsManager::ValidationError::Case;
    switch (errorCase) {
    case Case::directoryDoesNotExist:
        return QStringLiteral("Does not exist or is not a directory");
    case Case::outsideHomeDirectory:
        return QStringLiteral("Is outside of home directory");
    case Case::hasHiddenComponentsInPath:
        return QStringLiteral("Is hidden or inside hidden directory");
    }
    return {};
}

} // namespace

const QString DocumentLocationsManager::preferencesKey = QStringLiteral("IndexingDirectories");

DocumentLocationsManager::ValidationError::ValidationError(Case errorCase)
    : Error(descriptionOf(errorCase))
    , case_(errorCase)
{
}

DocumentLocationsManager& DocumentLocationsManager::shared()
{
    static auto* manager = new DocumentLocationsManager(Preferences::shared());
    return *manager;
}

DocumentLocationsManager::DocumentLocationsManager(Preferences& preferences, QString homePath, QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
    , homePath_(QDir::cleanPath(homePath.isEmpty() ? QDir::homePath() : homePath))
{
    revalidate();
}

QList<QUrl> DocumentLocationsManager::validDirectories() const
{
    QList<QUrl> valid;
    for (auto it = directories_.cbegin(); it != directories_.cend(); ++it) {
        if (it->valid)
            valid.append(it.key());
    }
    return valid;
}

void DocumentLocationsManager::addDirectory(const QUrl& folder)
{
    QSet<QUrl> folders = loadStoredDirectories();
    folders.insert(standardizedFileUrl(folder));
    storeDirectories(folders);
    revalidate();
}

void DocumentLocationsManager::removeDirectory(const QUrl& folder)
{
    QSet<QUrl> folders = loadStoredDirectories();
    folders.remove(standardizedFileUrl(folder));
    storeDirectories(folders);
    revalidate();
}

void DocumentLocationsManager::revalidate()
{
    QHash<QUrl, Validation> checked;
    for (const QUrl& folder : loadStoredDirectories()) {
        auto error = validate(folder);
        checked.insert(folder, Validation{!error, std::move(error)});
    }
    directories_ = std::move(checked);
    Q_EMIT directoriesChanged();
}

QSet<QUrl> DocumentLocationsManager::loadStoredDirectories() const
{
    QSet<QUrl> folders;
    // Paths stored by hand may carry a trailing slash or "." segments: one folder, one key.
    for (const QString& path : preferences_.stringArray(preferencesKey).value_or(QStringList()))
        folders.insert(standardizedFileUrl(QUrl::fromLocalFile(path)));
    return folders;
}

void DocumentLocationsManager::storeDirectories(const QSet<QUrl>& folders)
{
    QSet<QString> paths;
    for (const QUrl& folder : folders)
        paths.insert(standardizedFileUrl(folder).toLocalFile());
    preferences_.setStringArray(preferencesKey, QStringList(paths.cbegin(), paths.cend()));
}

std::optional<DocumentLocationsManager::ValidationError> DocumentLocationsManager::validate(const QUrl& folder) const
{
    using Case = ValidationError::Case;
    const QString path = standardizedFileUrl(folder).toLocalFile();
    const QFileInfo info(path);
    if (!info.exists() || !info.isDir())
        return ValidationError(Case::directoryDoesNotExist);
    // The home folder itself is not below it.
    if (!path.startsWith(homePath_ + u'/') || path.size() == homePath_.size() + 1)
        return ValidationError(Case::outsideHomeDirectory);
    for (const QStringView component : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        if (component.startsWith(u'.'))
            return ValidationError(Case::hasHiddenComponentsInPath);
    }
    return std::nullopt;
}

} // namespace vx
