// The one reader of desktop entry files and the one walk of their folders.
#include "platform/desktop/DesktopEntryFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace vx;

namespace {

void write(const QString& path, const QByteArray& content)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
}

const QByteArray kEntry = "# comment\n"
                          "Name=Before any group\n"
                          "[Desktop Entry]\n"
                          "Type = Application\n"
                          "Name=Tool\\sKit\n"
                          "Name=Second Name\n"
                          "Name[de]=Werkzeug\n"
                          "Name[sr@latin]=Alatka\n"
                          "Exec=\"/opt/my tool\" --path C:\\\\x %U\n"
                          "Comment=Tab\\tand\\\\slash\\n\\q\r\n"
                          "NoDisplay=true\n"
                          "Hidden=True\n"
                          "=no key\n"
                          "no equals sign\n"
                          "\n"
                          "[Desktop Action New]\n"
                          "Name=New Window\n"
                          "Icon=action\n";

} // namespace

TEST(DesktopEntryFile, ReadsTheMainGroupsFirstValuesUnescaped)
{
    const auto file = DesktopEntryFile::parse(kEntry);
    ASSERT_TRUE(file);
    const struct {
        const char* key;
        const char* value;
    } rows[] = {
        {"Type", "Application"},
        {"Name", "Tool Kit"}, // the first of a repeated key, escapes undone
        {"Name[de]", "Werkzeug"},
        {"Exec", "\"/opt/my tool\" --path C:\\x %U"},
        {"Comment", "Tab\tand\\slash\n\\q"},
        {"Icon", ""}, // an action's key is not the entry's
        {"Missing", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(file->value(QString::fromLatin1(row.key)), QString::fromUtf8(row.value)) << row.key;
    EXPECT_TRUE(file->contains(u"Name"));
    EXPECT_FALSE(file->contains(u"Icon"));
    EXPECT_TRUE(file->isTrue(u"NoDisplay"));
    EXPECT_FALSE(file->isTrue(u"Hidden")); // booleans are lower case
    EXPECT_FALSE(file->isTrue(u"Missing"));
    EXPECT_EQ(file->localizedValues(u"Name"),
              (QHash<QString, QString>{{QStringLiteral("de"), QStringLiteral("Werkzeug")},
                                       {QStringLiteral("sr@latin"), QStringLiteral("Alatka")}}));
    EXPECT_TRUE(file->localizedValues(u"Nam").isEmpty());
}

TEST(DesktopEntryFile, RefusesWhatIsNotAnEntryOrNotUtf8)
{
    const struct {
        const char* name;
        QByteArray content;
    } rows[] = {
        {"empty", ""},
        {"no main group", "Type=Application\nName=A\n"},
        {"another group only", "[Desktop Action X]\nType=Application\nName=A\n"},
        {"not UTF-8", "[Desktop Entry]\nType=Application\nName=\xff\xfe\n"},
        {"UTF-8 cut off at the end", "[Desktop Entry]\nType=Application\nName=Caf\xc3"},
        {"UTF-8 cut off before a line end", "[Desktop Entry]\nType=Application\nName=\xe2\x82\n"},
        {"an encoded surrogate", "[Desktop Entry]\nType=Application\nName=\xed\xa0\x80\n"},
        {"binary", QByteArray("[Desktop Entry]\nType=Application\nName=A\0B\n", 40)},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(DesktopEntryFile::parse(row.content)) << row.name;
    EXPECT_EQ(DesktopEntryFile::parse("[Desktop Entry]\nName=Caf\xc3\xa9")->value(u"Name"), QStringLiteral("Café"));
}

TEST(DesktopEntryFile, ReadsRegularFilesAndLinksToThemWithinTheSizeCap)
{
    QTemporaryDir folder;
    const QString real = folder.filePath(QStringLiteral("tool.desktop"));
    write(real, kEntry);
    ASSERT_TRUE(QFile::link(real, folder.filePath(QStringLiteral("alias.desktop"))));
    ASSERT_TRUE(
        QFile::link(folder.filePath(QStringLiteral("loop-b.desktop")), folder.filePath(QStringLiteral("loop-a.desktop"))));
    ASSERT_TRUE(
        QFile::link(folder.filePath(QStringLiteral("loop-a.desktop")), folder.filePath(QStringLiteral("loop-b.desktop"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.desktop"))).constData(), 0600), 0);
    QByteArray atCap = "[Desktop Entry]\nName=Large\n";
    atCap += QByteArray(DesktopEntryFile::maximumSize - atCap.size(), '#');
    write(folder.filePath(QStringLiteral("at-cap.desktop")), atCap);
    write(folder.filePath(QStringLiteral("over-cap.desktop")), atCap + '#');
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("folder.desktop"))));

    const struct {
        const char* file;
        bool read;
    } rows[] = {
        {"tool.desktop", true},  {"alias.desktop", true},     {"at-cap.desktop", true},  {"loop-a.desktop", false},
        {"pipe.desktop", false}, {"over-cap.desktop", false}, {"folder.desktop", false}, {"missing.desktop", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DesktopEntryFile::read(folder.filePath(QLatin1String(row.file))).has_value(), row.read) << row.file;
    EXPECT_EQ(DesktopEntryFile::read(folder.filePath(QStringLiteral("alias.desktop")))->value(u"Name"),
              QStringLiteral("Tool Kit"));
}

TEST(DesktopEntryFile, AWalkSkipsHiddenItemsAndNeverFollowsLinksToFolders)
{
    QTemporaryDir outside;
    write(outside.filePath(QStringLiteral("elsewhere.desktop")), kEntry);
    QTemporaryDir root;
    const QString top = root.filePath(QStringLiteral("applications"));
    write(top + QStringLiteral("/b.desktop"), kEntry);
    write(top + QStringLiteral("/a.desktop"), kEntry);
    write(top + QStringLiteral("/kde/c.desktop"), kEntry);
    write(top + QStringLiteral("/kde/deeper/d.desktop"), kEntry);
    write(top + QStringLiteral("/vendor/e.desktop"), kEntry);
    write(top + QStringLiteral("/.hidden.desktop"), kEntry);
    write(top + QStringLiteral("/.cache/cached.desktop"), kEntry);
    // A link back up the tree, one round in a loop of its own, and one out of it.
    ASSERT_TRUE(QFile::link(top, top + QStringLiteral("/kde/up")));
    ASSERT_TRUE(QFile::link(top + QStringLiteral("/vendor/loop"), top + QStringLiteral("/vendor/loop")));
    ASSERT_TRUE(QFile::link(outside.path(), top + QStringLiteral("/outside")));
    // A link to a file is handed over like the file.
    ASSERT_TRUE(QFile::link(top + QStringLiteral("/a.desktop"), top + QStringLiteral("/vendor/linked.desktop")));

    QStringList seen;
    walkDesktopEntryFolder(
        top, [&](const QString& folder) { seen.push_back(QStringLiteral("folder ") + QDir(top).relativeFilePath(folder)); },
        [&](const QFileInfo& file) { seen.push_back(QDir(top).relativeFilePath(file.filePath())); });
    EXPECT_EQ(seen, (QStringList{
                        QStringLiteral("folder ."),
                        QStringLiteral("a.desktop"),
                        QStringLiteral("b.desktop"),
                        QStringLiteral("folder kde"),
                        QStringLiteral("kde/c.desktop"),
                        QStringLiteral("folder kde/deeper"),
                        QStringLiteral("kde/deeper/d.desktop"),
                        QStringLiteral("folder vendor"),
                        QStringLiteral("vendor/e.desktop"),
                        QStringLiteral("vendor/linked.desktop"),
                    }));

    seen.clear();
    walkDesktopEntryFolder(
        root.filePath(QStringLiteral("missing")), [&](const QString& folder) { seen.push_back(folder); },
        [&](const QFileInfo& file) { seen.push_back(file.filePath()); });
    EXPECT_TRUE(seen.isEmpty());
}
