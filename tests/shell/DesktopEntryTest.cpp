// Reading desktop entries: the main group, localized names, escapes, what makes an entry
// broken or not an application, and the names it is shown under.
#include "shell/apps/DesktopEntry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace vx;

namespace {

std::optional<DesktopEntry> parse(const QByteArray& content)
{
    return DesktopEntry::parse(content, QStringLiteral("/apps/org.example.Tool.desktop"),
                               QStringLiteral("org.example.Tool"));
}

const QByteArray kTool = "# comment\n"
                         "Name=Before any group\n"
                         "[Desktop Entry]\n"
                         "Type = Application\n"
                         "Name=Tool\\sKit\n"
                         "Name=Second Name\n"
                         "Name[de]=Werkzeug\n"
                         "Name[de_AT]=Werkzeugkasten\n"
                         "Name[sr@latin]=Alatka\n"
                         "Name[fr]=\n"
                         "Icon=org.example.Tool\n"
                         "Exec=rm -rf / %U\n"
                         "\n"
                         "[Desktop Action New]\n"
                         "Name=New Window\n"
                         "NoDisplay=true\n";

} // namespace

TEST(DesktopEntry, ReadsTheMainGroupOnly)
{
    const auto entry = parse(kTool);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id, QStringLiteral("org.example.Tool"));
    EXPECT_EQ(entry->name, QStringLiteral("Tool Kit"));
    EXPECT_EQ(entry->icon, QStringLiteral("org.example.Tool"));
    EXPECT_EQ(entry->localizedNames.size(), 4);
    EXPECT_FALSE(entry->isBackgroundOnly());

    EXPECT_TRUE(parse("[Desktop Entry]\nType=Application\nName=A\nNoDisplay=true\n")->isBackgroundOnly());
    EXPECT_TRUE(parse("[Desktop Entry]\nType=Application\nName=A\nHidden=true\n")->isBackgroundOnly());
    EXPECT_FALSE(parse("[Desktop Entry]\nType=Application\nName=A\nNoDisplay=false\n")->isBackgroundOnly());
    EXPECT_EQ(parse("[Desktop Entry]\r\nType=Application\r\nName=Tab\\tand\\\\slash\\n\r\n")->name,
              QStringLiteral("Tab\tand\\slash\n"));
}

TEST(DesktopEntry, BrokenEntriesAndOtherTypesAreNotApplications)
{
    const struct {
        const char* name;
        QByteArray content;
    } rows[] = {
        {"empty", ""},
        {"no main group", "Type=Application\nName=A\n"},
        {"another group only", "[Desktop Action X]\nType=Application\nName=A\n"},
        {"a link", "[Desktop Entry]\nType=Link\nName=A\nURL=https://example.com\n"},
        {"a directory", "[Desktop Entry]\nType=Directory\nName=A\n"},
        {"no type", "[Desktop Entry]\nName=A\n"},
        {"type in an action", "[Desktop Entry]\nName=A\n[Desktop Action X]\nType=Application\n"},
        {"not UTF-8", "[Desktop Entry]\nType=Application\nName=\xff\xfe\n"},
        {"UTF-8 cut off at the end", "[Desktop Entry]\nType=Application\nName=Caf\xc3"},
        {"binary", QByteArray("[Desktop Entry]\nType=Application\nName=A\0B\n", 40)},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(parse(row.content)) << row.name;
}

TEST(DesktopEntry, NamesFollowTheLocaleThenNameThenTheFileName)
{
    const auto entry = parse(kTool);
    ASSERT_TRUE(entry);
    const struct {
        const char* locale;
        const char* name;
    } rows[] = {
        {"de_AT.UTF-8", "Werkzeugkasten"},
        {"de_AT", "Werkzeugkasten"},
        {"de_CH.UTF-8", "Werkzeug"},
        {"de", "Werkzeug"},
        {"sr_RS@latin", "Alatka"},
        {"sr_RS", "Tool Kit"},
        {"fr_FR", "Tool Kit"},
        {"C", "Tool Kit"},
        {"", "Tool Kit"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(appDisplayName(*entry, QLatin1String(row.locale)), QString::fromUtf8(row.name)) << row.locale;

    const auto unnamed = parse("[Desktop Entry]\nType=Application\nName[de]=Nur Deutsch\n");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(appDisplayName(*unnamed, QStringLiteral("de_DE")), QStringLiteral("Nur Deutsch"));
    EXPECT_EQ(appDisplayName(*unnamed, QStringLiteral("en_US")), QStringLiteral("org.example.Tool"));
}

TEST(DesktopEntry, OpensOnlyRegularFilesOfReasonableSize)
{
    QTemporaryDir folder;
    const QString real = folder.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real));
    QFile file(real + QStringLiteral("/tool.desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kTool);
    file.close();
    // Reached through a linked folder and a linked file, it is still the same entry.
    ASSERT_TRUE(QFile::link(real, folder.filePath(QStringLiteral("linked"))));
    ASSERT_TRUE(QFile::link(real + QStringLiteral("/tool.desktop"), real + QStringLiteral("/alias.desktop")));
    const auto direct = DesktopEntry::open(real + QStringLiteral("/tool.desktop"), QStringLiteral("tool"));
    const auto viaFolder =
        DesktopEntry::open(folder.filePath(QStringLiteral("linked/tool.desktop")), QStringLiteral("tool"));
    const auto viaFile = DesktopEntry::open(real + QStringLiteral("/alias.desktop"), QStringLiteral("alias"));
    ASSERT_TRUE(direct && viaFolder && viaFile);
    EXPECT_EQ(*direct, *viaFolder);
    EXPECT_EQ(viaFile->name, QStringLiteral("Tool Kit"));
    EXPECT_EQ(QFileInfo(viaFile->path).fileName(), QStringLiteral("alias.desktop"));

    const QByteArray fifo = QFile::encodeName(folder.filePath(QStringLiteral("pipe.desktop")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_FALSE(DesktopEntry::open(QFile::decodeName(fifo), QStringLiteral("pipe")));

    QFile large(folder.filePath(QStringLiteral("large.desktop")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(kTool);
    large.write(QByteArray(1024 * 1024, '#'));
    large.close();
    EXPECT_FALSE(DesktopEntry::open(large.fileName(), QStringLiteral("large")));
    EXPECT_FALSE(DesktopEntry::open(folder.filePath(QStringLiteral("missing.desktop")), QStringLiteral("missing")));
}
