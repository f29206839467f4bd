// The indexed folders with their checks, and the filters over real folder trees.

#include "tests/documents/support/DocumentFixtures.h"
#include "tests/documents/support/PipelineSupport.h"

#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Log.h"
#include "documents/locations/DocumentLocationsManager.h"
#include "documents/locations/FileFilters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>

using namespace vx;
using namespace vx::test;
using FolderCase = DocumentLocationsManager::ValidationError::Case;

namespace {

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

QStringList sortedPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& item : urls)
        paths.append(item.toLocalFile());
    paths.sort();
    return paths;
}

} // namespace

TEST(DocumentLocationsManager, FoldersAreCheckedInOrder)
{
    QTemporaryDir root{scratchTemplate()};
    const QString home = root.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/Documents/Reports"));
    QDir().mkpath(home + QStringLiteral("/.secret/Notes"));
    QDir().mkpath(root.filePath(QStringLiteral("elsewhere")));
    QDir().mkpath(root.filePath(QStringLiteral(".hidden-outside")));
    writeTextFile(home, QStringLiteral("file.txt"), "x");

    InMemoryPreferences preferences;
    DocumentLocationsManager manager(preferences, home);

    struct Row {
        const char* name;
        QString path;
        std::optional<FolderCase> error;
        QString text;
    };
    const std::vector<Row> rows = {
        {"a folder below home", home + QStringLiteral("/Documents"), std::nullopt, {}},
        {"deeper below home", home + QStringLiteral("/Documents/Reports"), std::nullopt, {}},
        {"missing", home + QStringLiteral("/Missing"), FolderCase::directoryDoesNotExist,
         QStringLiteral("Does not exist or is not a directory")},
        {"a file", home + QStringLiteral("/file.txt"), FolderCase::directoryDoesNotExist,
         QStringLiteral("Does not exist or is not a directory")},
        {"the home folder itself", home, FolderCase::outsideHomeDirectory, QStringLiteral("Is outside of home directory")},
        {"outside home", root.filePath(QStringLiteral("elsewhere")), FolderCase::outsideHomeDirectory,
         QStringLiteral("Is outside of home directory")},
        {"hidden and outside: the earlier rule", root.filePath(QStringLiteral(".hidden-outside")),
         FolderCase::outsideHomeDirectory, QStringLiteral("Is outside of home directory")},
        {"hidden", home + QStringLiteral("/.secret"), FolderCase::hasHiddenComponentsInPath,
         QStringLiteral("Is hidden or inside hidden directory")},
        {"inside a hidden folder", home + QStringLiteral("/.secret/Notes"), FolderCase::hasHiddenComponentsInPath,
         QStringLiteral("Is hidden or inside hidden directory")},
    };
    QSignalSpy changes(&manager, &DocumentLocationsManager::directoriesChanged);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        manager.addDirectory(url(row.path));
        const auto entry = manager.directories().value(url(row.path));
        EXPECT_EQ(entry.valid, !row.error);
        EXPECT_EQ(entry.error.has_value(), row.error.has_value());
        if (row.error && entry.error) {
            EXPECT_EQ(entry.error->errorCase(), *row.error);
            EXPECT_EQ(entry.error->localizedDescription(), row.text);
        }
    }
    EXPECT_EQ(changes.size(), qsizetype(rows.size()));
    EXPECT_EQ(manager.directories().size(), qsizetype(rows.size()));
    EXPECT_EQ(sortedPaths(manager.validDirectories()),
              (QStringList{home + QStringLiteral("/Documents"), home + QStringLiteral("/Documents/Reports")}));

    // Invalid folders stay stored; removal takes any folder out.
    manager.removeDirectory(url(home + QStringLiteral("/Missing")));
    manager.removeDirectory(url(home + QStringLiteral("/Documents")));
    EXPECT_EQ(manager.directories().size(), qsizetype(rows.size()) - 2);
    EXPECT_EQ(sortedPaths(manager.validDirectories()), QStringList{home + QStringLiteral("/Documents/Reports")});
}

TEST(DocumentLocationsManager, PathsAreStoredStandardized)
{
    QTemporaryDir root{scratchTemplate()};
    const QString home = root.path();
    QDir().mkpath(home + QStringLiteral("/Documents/Work"));
    QDir().mkpath(home + QStringLiteral("/Music"));
    InMemoryPreferences preferences;
    const QString key = QStringLiteral("IndexingDirectories");

    // Written by hand, or by an older version: a trailing slash, "." and ".." segments.
    preferences.setStringArray(key, {home + QStringLiteral("/Documents/Work/"), home + QStringLiteral("/./Music"),
                                     home + QStringLiteral("/Music/../Documents/Work")});
    DocumentLocationsManager manager(preferences, home);
    EXPECT_EQ(sortedPaths(manager.validDirectories()),
              (QStringList{home + QStringLiteral("/Documents/Work"), home + QStringLiteral("/Music")}));

    // The next change writes the list back in standardized form.
    manager.addDirectory(url(home + QStringLiteral("/Documents//Work/.")));
    QStringList stored = *preferences.stringArray(key);
    stored.sort();
    EXPECT_EQ(stored, (QStringList{home + QStringLiteral("/Documents/Work"), home + QStringLiteral("/Music")}));
    manager.removeDirectory(url(home + QStringLiteral("/Music/")));
    EXPECT_EQ(*preferences.stringArray(key), QStringList{home + QStringLiteral("/Documents/Work")});

    // A value of another shape reads as no folders.
    for (const QVariant& other : {QVariant(QStringLiteral("/x")), QVariant(QVariantList{1, 2})}) {
        preferences.set(key, other);
        manager.revalidate();
        EXPECT_TRUE(manager.directories().isEmpty());
        EXPECT_TRUE(manager.validDirectories().isEmpty());
    }
}

TEST(FileFilters, ExclusionsByNameHiddenItemsPackagesAndCatalogs)
{
    QTemporaryDir root{scratchTemplate()};
    QDir().mkpath(root.filePath(QStringLiteral("Letters.rtfd")));
    QDir().mkpath(root.filePath(QStringLiteral("Art.xcassets")));
    const QString r = root.path();
    struct Row {
        QString path;
        bool excludedComponent;
        bool excludedAncestor;
    };
    const std::vector<Row> rows = {
        {r + QStringLiteral("/notes/a.txt"), false, false},
        {r + QStringLiteral("/build/a.txt"), true, false},
        {r + QStringLiteral("/Build/a.txt"), false, false},
        {r + QStringLiteral("/src/node_modules/pkg/readme.md"), true, false},
        {r + QStringLiteral("/tmp"), true, false},
        {r + QStringLiteral("/.config/a.txt"), false, true},
        {r + QStringLiteral("/notes/.draft.txt"), false, true},
        {r + QStringLiteral("/Letters.rtfd/TXT.rtf"), false, true},
        {r + QStringLiteral("/Art.xcassets/a.txt"), false, true},
        {r + QStringLiteral("/Icon.imageset"), false, true},
        // Named like a package but not a folder: an ordinary (if odd) name.
        {r + QStringLiteral("/gone.rtfd"), false, false},
        {QStringLiteral("/"), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(hasExcludedPathComponent(url(row.path)), row.excludedComponent);
        EXPECT_EQ(hasExcludedAncestor(url(row.path)), row.excludedAncestor);
    }
}

TEST(FileFilters, EnumerationFindsCandidatesAndNothingElse)
{
    QTemporaryDir root{scratchTemplate()};
    const QString r = root.path();
    const QStringList candidates = {
        writeTextFile(r, QStringLiteral("a.txt"), "a"),
        writeTextFile(r, QStringLiteral("notes/b.md"), "b"),
        writeTextFile(r, QStringLiteral("notes/deep/c.pdf"), "%PDF"),
        writeTextFile(r, QStringLiteral("Build/d.docx"), "PK"),
        // A file whose own name is excluded is still judged by its type in a full scan.
        writeTextFile(r, QStringLiteral("notes/tmp"), "plain text without an extension"),
        // Sizes are the processor's business: over the plain-text limit, still a candidate.
        writeFileOfSize(root, QStringLiteral("large.txt"), 6'000'000),
    };
    writeTextFile(r, QStringLiteral("data.json"), "{}");
    writeTextFile(r, QStringLiteral("code/main.cpp"), "int main() {}");
    writeTextFile(r, QStringLiteral(".hidden.txt"), "h");
    writeTextFile(r, QStringLiteral(".git/readme.txt"), "g");
    writeTextFile(r, QStringLiteral("node_modules/x/readme.md"), "n");
    writeTextFile(r, QStringLiteral("notes/build/out.txt"), "o");
    writeTextFile(r, QStringLiteral("Letters.rtfd/TXT.rtf"), "{\\rtf1 x}");
    writeTextFile(r, QStringLiteral("Art.xcassets/Contents.txt"), "c");
    QTemporaryDir outside{scratchTemplate()};
    writeTextFile(outside.path(), QStringLiteral("linked.txt"), "l");
    ASSERT_TRUE(QFile::link(outside.path(), r + QStringLiteral("/link-to-folder")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("linked.txt")), r + QStringLiteral("/link.txt")));
    const QString fifo = r + QStringLiteral("/pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QStringList expected = candidates;
    expected.sort();
    EXPECT_EQ(sortedPaths(enumerateIndexableFiles(url(r))), expected);

    // The single-file test: the same answers, plus the exclusions a scan applies by not entering.
    struct Row {
        QString path;
        bool indexable;
    };
    const std::vector<Row> rows = {
        {r + QStringLiteral("/a.txt"), true},
        {r + QStringLiteral("/large.txt"), true},
        {r + QStringLiteral("/notes/tmp"), false},
        {r + QStringLiteral("/Build/d.docx"), true},
        {r + QStringLiteral("/data.json"), false},
        {r + QStringLiteral("/.hidden.txt"), false},
        {r + QStringLiteral("/notes/build/out.txt"), false},
        {r + QStringLiteral("/Letters.rtfd/TXT.rtf"), false},
        {r + QStringLiteral("/Letters.rtfd"), false},
        {r + QStringLiteral("/notes"), false},
        {r + QStringLiteral("/link.txt"), false},
        {fifo, false},
        {r + QStringLiteral("/missing.txt"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(isIndexableFile(url(row.path)), row.indexable);
    }
    EXPECT_TRUE(isIndexableFile(url(r + QStringLiteral("/notes/tmp")), true));
}

TEST(FileFilters, AFolderThatCannotBeEnumeratedSaysSo)
{
    QStringList lines;
    log::setSink([&](const QString& line) { lines.append(line); });
    QTemporaryDir root{scratchTemplate()};
    const QString file = writeTextFile(root.path(), QStringLiteral("file.txt"), "x");
    EXPECT_TRUE(enumerateIndexableFiles(url(root.filePath(QStringLiteral("missing")))).isEmpty());
    EXPECT_TRUE(enumerateIndexableFiles(url(file)).isEmpty());
    log::setSink({});
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("Failed to enumerate directory: ")
                             + url(root.filePath(QStringLiteral("missing"))).toString(QUrl::FullyEncoded),
                         QStringLiteral("Failed to enumerate directory: ") + url(file).toString(QUrl::FullyEncoded),
                     }));
}
