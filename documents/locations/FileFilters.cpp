#include "documents/locations/FileFilters.h"

#include "core/files/LocalPaths.h"
#include "core/runtime/Log.h"
#include "documents/extraction/ContentType.h"
#include "documents/extraction/FileHandlers.h"

#include <QDir>
#include <QFile>

#include <fts.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

bool isHiddenName(QStringView name)
{
    return name.startsWith(u'.');
}

QStringView pathExtension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot + 1 >= name.size())
        return {};
    return name.sliced(dot + 1);
}

QString lastComponent(const QString& path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

std::optional<mode_t> linkMode(const QString& path)
{
    struct stat info {};
    const QByteArray encoded = localPaths::toBytes(path);
    if (encoded.isEmpty() || ::lstat(encoded.constData(), &info) != 0)
        return std::nullopt;
    return info.st_mode;
}

bool isPackage(const QString& path, QStringView name)
{
    if (!packageExtensions().contains(pathExtension(name).toString()))
        return false;
    const auto mode = linkMode(path);
    return mode && S_ISDIR(*mode);
}

bool handlerTakes(const QString& path, const FileHandlerRegistry& registry)
{
    const auto type = contentTypeOfFile(path);
    if (!type)
        return false;
    const auto& handlers = registry.handlers();
    return std::any_of(handlers.begin(), handlers.end(), [&](const auto& handler) { return handler->supports(*type); });
}

int byName(const FTSENT** a, const FTSENT** b)
{
    return std::strcmp((*a)->fts_name, (*b)->fts_name);
}

} // namespace

const QSet<QString>& excludedDirectoryNames()
{
    static const QSet<QString> names = {
        QStringLiteral("node_modules"), QStringLiteral("Pods"),    QStringLiteral(".git"),   QStringLiteral(".svn"),
        QStringLiteral(".hg"),          QStringLiteral(".gradle"), QStringLiteral(".idea"),  QStringLiteral(".vscode"),
        QStringLiteral(".venv"),        QStringLiteral("venv"),    QStringLiteral("env"),    QStringLiteral("DerivedData"),
        QStringLiteral("build"),        QStringLiteral("dist"),    QStringLiteral("vendor"), QStringLiteral("gems"),
        QStringLiteral("temp"),         QStringLiteral("tmp"),     QStringLiteral("cache"),  QStringLiteral("logs"),
        QStringLiteral("bin"),          QStringLiteral("lib"),
    };
    return names;
}

const QSet<QString>& excludedPathExtensions()
{
    static const QSet<QString> extensions = {QStringLiteral("xcassets"), QStringLiteral("imageset")};
    return extensions;
}

const QSet<QString>& packageExtensions()
{
    static const QSet<QString> extensions = {QStringLiteral("rtfd"), QStringLiteral("pages"), QStringLiteral("app")};
    return extensions;
}

QUrl standardizedFileUrl(const QUrl& url)
{
    QString path = QDir::cleanPath(url.toLocalFile());
    if (!path.startsWith(u'/'))
        path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    return QUrl::fromLocalFile(path);
}

bool hasExcludedPathComponent(const QUrl& url)
{
    const QString path = standardizedFileUrl(url).toLocalFile();
    const auto& names = excludedDirectoryNames();
    for (const QStringView component : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        if (names.contains(component.toString()))
            return true;
    }
    return false;
}

bool hasExcludedAncestor(const QUrl& url)
{
    QString path = standardizedFileUrl(url).toLocalFile();
    // The root itself is never tested.
    while (path != u"/" && !path.isEmpty()) {
        const QString name = lastComponent(path);
        if (isPackage(path, name) || isHiddenName(name) || excludedPathExtensions().contains(pathExtension(name).toString()))
            return true;
        path = path.first(std::max<qsizetype>(1, path.lastIndexOf(u'/')));
    }
    return false;
}

bool isIndexableFile(const QUrl& url, bool skipExclusionCheck, const FileHandlerRegistry& registry)
{
    if (!skipExclusionCheck && (hasExcludedPathComponent(url) || hasExcludedAncestor(url)))
        return false;
    const QString path = url.toLocalFile();
    // Only regular files are read: a FIFO or a device would block the reader, a link could
    // lead anywhere, and a folder (a package too) has no bytes to hash.
    const auto mode = linkMode(path);
    if (!mode || !S_ISREG(*mode))
        return false;
    return handlerTakes(path, registry);
}

bool isIndexableFile(const QUrl& url, bool skipExclusionCheck)
{
    return isIndexableFile(url, skipExclusionCheck, FileHandlerRegistry::shared());
}

QList<QUrl> enumerateIndexableFiles(const QUrl& folder, const FileHandlerRegistry& registry)
{
    const auto fail = [&] {
        log::trace(log::documentsDiagnostics,
                   QStringLiteral("Failed to enumerate directory: ") + folder.toString(QUrl::FullyEncoded));
        return QList<QUrl>();
    };
    const QByteArray root = localPaths::toBytes(folder.toLocalFile());
    if (root.isEmpty())
        return fail();
    char* roots[] = {const_cast<char*>(root.constData()), nullptr};
    FTS* tree = ::fts_open(roots, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, byName);
    if (!tree)
        return fail();

    QList<QUrl> found;
    bool enumerated = true;
    while (FTSENT* entry = ::fts_read(tree)) {
        if (entry->fts_level == FTS_ROOTLEVEL) {
            if (entry->fts_info != FTS_D && entry->fts_info != FTS_DP) {
                enumerated = false;
                break;
            }
            continue;
        }
        const QString name = localPaths::fromBytes(QByteArrayView(entry->fts_name, entry->fts_namelen));
        switch (entry->fts_info) {
        case FTS_D:
            if (isHiddenName(name) || excludedDirectoryNames().contains(name)
                || excludedPathExtensions().contains(pathExtension(name).toString())
                || packageExtensions().contains(pathExtension(name).toString()))
                ::fts_set(tree, entry, FTS_SKIP);
            break;
        case FTS_F:
            if (!isHiddenName(name)) {
                const QString path = localPaths::fromBytes(QByteArrayView(entry->fts_path, entry->fts_pathlen));
                if (handlerTakes(path, registry))
                    found.append(QUrl::fromLocalFile(path));
            }
            break;
        default:
            // Links, special files, unreadable folders and the second visit of a folder.
            break;
        }
    }
    ::fts_close(tree);
    if (!enumerated)
        return fail();
    return found;
}

QList<QUrl> enumerateIndexableFiles(const QUrl& folder)
{
    return enumerateIndexableFiles(folder, FileHandlerRegistry::shared());
}

} // namespace vx
