#include "platform/accessibility/linux/DesktopEntries.h"
#include "platform/accessibility/linux/ProcFs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

namespace {

void writeEntry(const QString& folder, const QString& file, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(folder + u'/' + file).path());
    QFile out(folder + u'/' + file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
}

} // namespace

TEST(DesktopEntries, FindsTheEntryThatRunsTheProcessesProgram)
{
    QTemporaryDir data;
    const QString applications = data.path() + QStringLiteral("/applications");
    const QByteArray self = ProcFs::executable(::getpid())->toUtf8();
    writeEntry(applications, QStringLiteral("org.example.Other.desktop"),
               "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true\n");
    writeEntry(applications, QStringLiteral("vendor/org.example.Tests.desktop"),
               "[Desktop Entry]\nType=Application\nName=Tests\nName[xx]=Prüfungen\nExec=env A=1 \"" + self
                   + "\" --flag %U\n[Desktop Action New]\nName=Wrong\n");

    DesktopEntries entries({data.path()});
    const auto application = entries.application(::getpid());
    ASSERT_TRUE(application);
    EXPECT_EQ(application->processIdentifier, ::getpid());
    // Sub-folders join the id with a hyphen.
    EXPECT_EQ(application->bundleIdentifier, QStringLiteral("vendor-org.example.Tests"));
    EXPECT_EQ(application->localizedName, QStringLiteral("Tests"));

    EXPECT_FALSE(entries.application(0x3ffffff0));
}

TEST(DesktopEntries, AProcessWithoutEntryHasItsCommandNameOnly)
{
    QTemporaryDir data;
    writeEntry(data.path() + QStringLiteral("/applications"), QStringLiteral("a.desktop"),
               "[Desktop Entry]\nType=Application\nName=A\nExec=/bin/true\n");
    DesktopEntries entries({data.path()});
    const auto application = entries.application(::getpid());
    ASSERT_TRUE(application);
    EXPECT_EQ(application->bundleIdentifier, std::nullopt);
    EXPECT_EQ(application->localizedName, ProcFs::commandName(::getpid()));
}

TEST(DesktopEntries, EarlierFoldersHideAndHiddenEntriesDelete)
{
    QTemporaryDir first;
    QTemporaryDir second;
    const QByteArray self = ProcFs::executable(::getpid())->toUtf8();
    writeEntry(first.path() + QStringLiteral("/applications"), QStringLiteral("tests.desktop"),
               "[Desktop Entry]\nType=Application\nName=Tests\nHidden=true\n");
    writeEntry(second.path() + QStringLiteral("/applications"), QStringLiteral("tests.desktop"),
               "[Desktop Entry]\nType=Application\nName=Tests\nExec=" + self + "\n");
    EXPECT_EQ(DesktopEntries({first.path(), second.path()}).application(::getpid())->bundleIdentifier, std::nullopt);
    EXPECT_EQ(DesktopEntries({second.path(), first.path()}).application(::getpid())->bundleIdentifier,
              QStringLiteral("tests"));
}

TEST(DesktopEntries, NoticesEntriesInstalledLater)
{
    QTemporaryDir data;
    const QString applications = data.path() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    DesktopEntries entries({data.path()});
    EXPECT_EQ(entries.application(::getpid())->bundleIdentifier, std::nullopt);
    writeEntry(applications, QStringLiteral("late.desktop"),
               "[Desktop Entry]\nType=Application\nName=Late\nExec=" + ProcFs::executable(::getpid())->toUtf8() + "\n");
    // A new file changes the folder's modification time (made certain here, whatever the
    // file system's clock granularity).
    const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, applications.toLocal8Bit().constData(), later, 0), 0);
    EXPECT_EQ(entries.application(::getpid())->bundleIdentifier, QStringLiteral("late"));
}

TEST(DesktopEntries, ReadsApplicationIdsFromLauncherUnitNames)
{
    const QSet<QString> known = {QStringLiteral("org.gnome.Terminal"), QStringLiteral("firefox-esr"),
                                 QStringLiteral("org.gnome.Maps"), QStringLiteral("code")};
    auto isKnown = [&](const QString& id) { return known.contains(id); };
    const struct {
        const char* unit;
        std::optional<QString> id;
    } table[] = {
        {"app-gnome-org.gnome.Terminal-12345.scope", QStringLiteral("org.gnome.Terminal")},
        {"app-org.gnome.Terminal@a1b2.service", QStringLiteral("org.gnome.Terminal")},
        {"app-org.gnome.Terminal.service", QStringLiteral("org.gnome.Terminal")},
        {"app-gnome-firefox\\x2desr-999.scope", QStringLiteral("firefox-esr")},
        {"app-flatpak-org.gnome.Maps-4711.scope", QStringLiteral("org.gnome.Maps")},
        {"app-kde-code-77.scope", QStringLiteral("code")},
        {"app-gnome-unknown.App-1.scope", std::nullopt},
        {"session-2.scope", std::nullopt},
        {"app-gnome-org.gnome.Terminal-1.slice", std::nullopt},
    };
    for (const auto& row : table)
        EXPECT_EQ(DesktopEntries::idFromUnitName(QLatin1String(row.unit), isKnown), row.id) << row.unit;
}

TEST(DesktopEntries, AProgramSharedByEntriesIsTheShownOneOrNone)
{
    const QByteArray self = ProcFs::executable(::getpid())->toUtf8();
    {
        QTemporaryDir data;
        const QString applications = data.path() + QStringLiteral("/applications");
        writeEntry(applications, QStringLiteral("editor.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + self + " %F\n");
        writeEntry(applications, QStringLiteral("editor-url-handler.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Editor\nNoDisplay=true\nExec=" + self + " --open-url %U\n");
        EXPECT_EQ(DesktopEntries({data.path()}).application(::getpid())->bundleIdentifier, QStringLiteral("editor"));
    }
    {
        QTemporaryDir data;
        const QString applications = data.path() + QStringLiteral("/applications");
        writeEntry(applications, QStringLiteral("suite-writer.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Writer\nExec=" + self + " --writer\n");
        writeEntry(applications, QStringLiteral("suite-calc.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Calc\nExec=" + self + " --calc\n");
        EXPECT_EQ(DesktopEntries({data.path()}).application(::getpid())->bundleIdentifier, std::nullopt);
    }
}

TEST(DesktopEntries, InterpretersStandForTheirScriptsAndLaunchersForNothing)
{
    const QByteArray self = ProcFs::executable(::getpid())->toUtf8();
    QTemporaryDir data;
    const QString applications = data.path() + QStringLiteral("/applications");
    // Entries run by an interpreter or a launcher must not claim every process of it.
    writeEntry(applications, QStringLiteral("a-script.desktop"),
               "[Desktop Entry]\nType=Application\nName=Script\nExec=/bin/sh -e \"" + self + "\" %u\n");
    writeEntry(applications, QStringLiteral("b-sandboxed.desktop"),
               "[Desktop Entry]\nType=Application\nName=Sandboxed\nExec=flatpak run org.example.Sandboxed\n");
    EXPECT_EQ(DesktopEntries({data.path()}).application(::getpid())->bundleIdentifier, QStringLiteral("a-script"));
}

TEST(DesktopEntries, FindsTheFileOfAnId)
{
    QTemporaryDir first;
    QTemporaryDir second;
    writeEntry(first.path() + QStringLiteral("/applications"), QStringLiteral("vendor/tool-x.desktop"), "[Desktop Entry]\n");
    writeEntry(first.path() + QStringLiteral("/applications"), QStringLiteral(".hidden/y.desktop"), "[Desktop Entry]\n");
    writeEntry(second.path() + QStringLiteral("/applications"), QStringLiteral("plain.desktop"), "[Desktop Entry]\n");
    writeEntry(second.path() + QStringLiteral("/applications"), QStringLiteral("vendor-tool-x.desktop"),
               "[Desktop Entry]\n");
    const QStringList folders = {first.path(), second.path()};

    EXPECT_EQ(DesktopEntries::entryFile(QStringLiteral("vendor-tool-x"), folders),
              first.path() + QStringLiteral("/applications/vendor/tool-x.desktop"));
    EXPECT_EQ(DesktopEntries::entryFile(QStringLiteral("plain"), folders),
              second.path() + QStringLiteral("/applications/plain.desktop"));
    EXPECT_EQ(DesktopEntries::entryFile(QStringLiteral(".hidden-y"), folders), std::nullopt);
    EXPECT_EQ(DesktopEntries::entryFile(QStringLiteral("missing"), folders), std::nullopt);
    EXPECT_EQ(DesktopEntries::entryFile(QStringLiteral("../applications/plain"), folders), std::nullopt);
}

// A link to a folder may lead round in a loop (a tree walked forty links deep, each level an
// entry more for the same program) or out of the data folder: neither is followed, by the scan
// nor by the lookup of an id's file.
TEST(DesktopEntries, LinksToFoldersAreNotFollowed)
{
    const QByteArray self = ProcFs::executable(::getpid())->toUtf8();
    const QByteArray runsSelf = "[Desktop Entry]\nType=Application\nName=Tests\nExec=" + self + "\n";
    {
        QTemporaryDir data;
        const QString applications = data.path() + QStringLiteral("/applications");
        writeEntry(applications, QStringLiteral("tests.desktop"), runsSelf);
        ASSERT_TRUE(QFile::link(applications, applications + QStringLiteral("/loop")));
        EXPECT_EQ(DesktopEntries({data.path()}).application(::getpid())->bundleIdentifier, QStringLiteral("tests"));
        EXPECT_EQ(DesktopEntries::entryFile(QStringLiteral("loop-tests"), {data.path()}), std::nullopt);
    }
    {
        QTemporaryDir outside;
        writeEntry(outside.path(), QStringLiteral("tests.desktop"), runsSelf);
        QTemporaryDir data;
        const QString applications = data.path() + QStringLiteral("/applications");
        QDir().mkpath(applications);
        ASSERT_TRUE(QFile::link(outside.path(), applications + QStringLiteral("/outside")));
        EXPECT_EQ(DesktopEntries({data.path()}).application(::getpid())->bundleIdentifier, std::nullopt);
        EXPECT_EQ(DesktopEntries::entryFile(QStringLiteral("outside-tests"), {data.path()}), std::nullopt);
    }
}

// Entries are read by the one desktop-entry reader: what it refuses runs nothing, and of a
// key given twice the first stands.
TEST(DesktopEntries, ReadsEntriesByTheDesktopEntryRules)
{
    const QByteArray self = ProcFs::executable(::getpid())->toUtf8();
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Tests\nExec=" + self + "\n";
    const struct {
        const char* name;
        QByteArray content;
        std::optional<QString> id;
    } rows[] = {
        {"plain", entry, QStringLiteral("tests")},
        {"not UTF-8", entry + "Comment=\xff\n", std::nullopt},
        {"UTF-8 cut off at the end", entry + "Comment=\xc3", std::nullopt},
        {"over the size cap", entry + QByteArray(1024 * 1024, '#'), std::nullopt},
        {"another program first", "[Desktop Entry]\nType=Application\nName=Tests\nExec=/bin/true\nExec=" + self + "\n",
         std::nullopt},
        {"this program first", entry + "Exec=/bin/true\n", QStringLiteral("tests")},
        {"escaped", "[Desktop Entry]\nType=Application\nName=Tests\nExec=\"" + self + "\"\\s%U\n", QStringLiteral("tests")},
    };
    for (const auto& row : rows) {
        QTemporaryDir data;
        writeEntry(data.path() + QStringLiteral("/applications"), QStringLiteral("tests.desktop"), row.content);
        EXPECT_EQ(DesktopEntries({data.path()}).application(::getpid())->bundleIdentifier, row.id) << row.name;
    }
}

TEST(DesktopEntries, WindowsSettleAProgramSharedByEntries)
{
    const QByteArray self = ProcFs::executable(::getpid())->toUtf8();
    struct TieCase {
        const char* name;
        QByteArray editor; // the rest of each entry's [Desktop Entry] group
        QByteArray settings;
        DesktopEntries::WindowEvidence windows;
        std::optional<QString> expected;
    };
    const QByteArray plain = "Exec=" + self + " %U\n";
    const QByteArray withArguments = "Exec=" + self + " --preferences\n";
    const QList<TieCase> cases = {
        {"GTK's application id names the entry",
         plain,
         plain,
         {{QStringLiteral("org.example.Editor-settings")}, {QStringLiteral("editor")}},
         QStringLiteral("org.example.Editor-settings")},
        {"an application id of no entry says nothing",
         plain,
         withArguments,
         {{QStringLiteral("org.example.Unknown")}, {}},
         QStringLiteral("org.example.Editor")},
        {"the window class against StartupWMClass",
         plain + "StartupWMClass=Editor\n",
         plain + "StartupWMClass=EditorSettings\n",
         {{}, {QStringLiteral("editor"), QStringLiteral("EditorSettings")}},
         QStringLiteral("org.example.Editor-settings")},
        {"the entry without arguments of its own", plain, withArguments, {}, QStringLiteral("org.example.Editor")},
        {"still ambiguous: no guess", plain, plain, {{}, {QStringLiteral("editor")}}, std::nullopt},
    };
    for (const TieCase& tie : cases) {
        SCOPED_TRACE(tie.name);
        QTemporaryDir data;
        const QString applications = data.path() + QStringLiteral("/applications");
        writeEntry(applications, QStringLiteral("org.example.Editor.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Editor\n" + tie.editor);
        writeEntry(applications, QStringLiteral("org.example.Editor-settings.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Editor Settings\n" + tie.settings);
        DesktopEntries entries({data.path()});
        int asked = 0;
        const auto application = entries.application(::getpid(), [&] {
            ++asked;
            return tie.windows;
        });
        ASSERT_TRUE(application);
        EXPECT_EQ(application->bundleIdentifier, tie.expected);
        EXPECT_EQ(asked, 1);
    }

    // A program with one entry never asks its windows.
    QTemporaryDir data;
    writeEntry(data.path() + QStringLiteral("/applications"), QStringLiteral("org.example.Only.desktop"),
               "[Desktop Entry]\nType=Application\nName=Only\n" + plain);
    DesktopEntries entries({data.path()});
    bool asked = false;
    const auto only = entries.application(::getpid(), [&] {
        asked = true;
        return DesktopEntries::WindowEvidence{};
    });
    ASSERT_TRUE(only);
    EXPECT_EQ(only->bundleIdentifier, QStringLiteral("org.example.Only"));
    EXPECT_FALSE(asked);
}

TEST(DesktopEntries, AProgramNoEntryRunsGoesByItsWindowsClass)
{
    // Chromium's entry runs a launcher script and LibreOffice's run soffice, while the windows
    // belong to the binaries behind them: only StartupWMClass ties the process to an entry. A
    // program no entry claims is known by its windows' class.
    struct ClassCase {
        const char* name;
        QByteArray writer; // the rest of each entry's [Desktop Entry] group
        QByteArray startCenter;
        QStringList classes;
        std::optional<QString> expected;
    };
    const QByteArray launcher = "Exec=/bin/true --writer %U\n";
    const QList<ClassCase> cases = {
        {"the class names one entry",
         launcher + "StartupWMClass=libreoffice-writer\n",
         launcher + "StartupWMClass=libreoffice-startcenter\n",
         {QStringLiteral("libreoffice"), QStringLiteral("libreoffice-writer")},
         QStringLiteral("libreoffice-writer")},
        // A program without an entry of its own goes by its windows' class.
        {"a class no entry claims",
         launcher + "StartupWMClass=libreoffice-writer\n",
         launcher,
         {QStringLiteral("designer"), QStringLiteral("Designer")},
         QStringLiteral("Designer")},
        {"two entries claim it: no guess",
         launcher + "StartupWMClass=libreoffice\n",
         launcher + "StartupWMClass=libreoffice\n",
         {QStringLiteral("libreoffice")},
         std::nullopt},
        {"of two claims, the one shown in menus",
         launcher + "StartupWMClass=libreoffice\n",
         launcher + "StartupWMClass=libreoffice\nNoDisplay=true\n",
         {QStringLiteral("libreoffice")},
         QStringLiteral("libreoffice-writer")},
        {"windows of two applications in one process: no guess",
         launcher + "StartupWMClass=libreoffice-writer\n",
         launcher + "StartupWMClass=libreoffice-startcenter\n",
         {QStringLiteral("libreoffice-writer"), QStringLiteral("libreoffice-startcenter")},
         std::nullopt},
        {"no windows", launcher + "StartupWMClass=libreoffice-writer\n", launcher, {}, std::nullopt},
        // Chromium with a profile folder of its own: "chromium (/home/u/work-profile)".
        {"a profile folder in the class",
         launcher + "StartupWMClass=libreoffice-writer\n",
         launcher,
         {QStringLiteral("libreoffice-writer (/home/u/work-profile)"), QStringLiteral("Libreoffice-writer")},
         QStringLiteral("libreoffice-writer")},
    };
    for (const ClassCase& row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir data;
        const QString applications = data.path() + QStringLiteral("/applications");
        writeEntry(applications, QStringLiteral("libreoffice-writer.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Writer\n" + row.writer);
        writeEntry(applications, QStringLiteral("libreoffice-startcenter.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Start Center\n" + row.startCenter);
        DesktopEntries entries({data.path()});
        int asked = 0;
        const auto application = entries.application(::getpid(), [&] {
            ++asked;
            return DesktopEntries::WindowEvidence{{}, row.classes};
        });
        ASSERT_TRUE(application);
        EXPECT_EQ(application->bundleIdentifier, row.expected);
        EXPECT_EQ(asked, 1);
    }
}
