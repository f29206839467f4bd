// Privacy Mode: the blocked applications in order, the add sheet's offer and search, and the
// application-folders sheet, over the real stores and application discovery.
#include "settings/privacy/PrivacyModeTab.h"
#include "tests/settings/support/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace vx;
using namespace vx::test;

namespace {

DesktopEntry privacyEntry(const QString& id, const QString& name)
{
    DesktopEntry entry;
    entry.path = QStringLiteral("/apps/") + id + QStringLiteral(".desktop");
    entry.id = id;
    entry.name = name;
    return entry;
}

QStringList privacyIds(const QList<DesktopEntry>& apps)
{
    QStringList ids;
    for (const DesktopEntry& app : apps)
        ids.append(app.id);
    return ids;
}

} // namespace

TEST(PrivacyMode, BlockedIdsSortByCodePointsAndTheOfferByName)
{
    EXPECT_EQ(sortedBlockedIds({QStringLiteral("org.b"), QStringLiteral("Org.c"), QStringLiteral("org.a"),
                                QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301x")}),
              (QStringList{QStringLiteral("Org.c"), QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301x"),
                           QStringLiteral("org.a"), QStringLiteral("org.b")}));

    const DesktopEntrySet apps = {privacyEntry(QStringLiteral("org.gnome.Calculator"), QStringLiteral("calculator")),
                                  privacyEntry(QStringLiteral("firefox"), QStringLiteral("Firefox")),
                                  privacyEntry(QStringLiteral("org.kde.kate"), QStringLiteral("Kate")),
                                  privacyEntry(QString(), QStringLiteral("No id"))};
    struct Case {
        QString search;
        QSet<QString> blocked;
        QStringList offered;
    };
    const std::vector<Case> cases = {
        {QString(), {}, {QStringLiteral("org.gnome.Calculator"), QStringLiteral("firefox"), QStringLiteral("org.kde.kate")}},
        {QString(), {QStringLiteral("firefox")}, {QStringLiteral("org.gnome.Calculator"), QStringLiteral("org.kde.kate")}},
        {QStringLiteral("GNOME"), {}, {QStringLiteral("org.gnome.Calculator")}},
        {QStringLiteral("org."), {}, {QStringLiteral("org.gnome.Calculator"), QStringLiteral("org.kde.kate")}},
        {QStringLiteral("fox"), {QStringLiteral("firefox")}, {}},
        {QStringLiteral("zzz"), {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(privacyIds(filteredApps(apps, c.blocked, c.search)), c.offered) << c.search.toStdString();
}

TEST(PrivacyMode, TheTableFollowsTheStoreAndTheSheetAddsAnApplication)
{
    SettingsEnvironment environment;
    environment.writeApp(QStringLiteral("vx.test.Zebra"), QStringLiteral("Zebra Notes"));
    environment.writeApp(QStringLiteral("vx.test.Alpha"), QStringLiteral("Alpha Paint"));
    ASSERT_TRUE(environment.discoverySettled());
    QWidget window;
    window.show();
    PrivacyModeTab tab(environment.services(), &window);
    tab.show();
    EXPECT_TRUE(tab.showsEmptyState());
    EXPECT_TRUE(visibleTexts(&tab).contains(QStringLiteral("No Blacklisted Applications")));

    // An id no application has shows no row, and the empty state is gone.
    environment.blacklist.setBundleIds({QStringLiteral("vx.test.Missing")});
    EXPECT_FALSE(tab.showsEmptyState());
    EXPECT_TRUE(tab.shownIds().isEmpty());

    tab.showAddSheet();
    AddAppToPrivacyModeSheet* sheet = tab.addSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->size(), QSize(500, 600));
    EXPECT_EQ(sheet->searchField()->placeholderText(), QStringLiteral("Search applications..."));
    sheet->searchField()->setText(QStringLiteral("VX.TEST"));
    EXPECT_EQ(sheet->offeredIds(), (QStringList{QStringLiteral("vx.test.Alpha"), QStringLiteral("vx.test.Zebra")}));
    sheet->searchField()->setText(QStringLiteral("zebra"));
    ASSERT_EQ(sheet->offeredIds(), QStringList{QStringLiteral("vx.test.Zebra")});
    auto* list = sheet->findChild<QListWidget*>();
    const QRect row = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(environment.blacklist.bundleIds().contains(QStringLiteral("vx.test.Zebra")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.addSheet(); }, 2000));
    EXPECT_EQ(tab.shownIds(), QStringList{QStringLiteral("vx.test.Zebra")});

    environment.blacklist.add(QStringLiteral("vx.test.Alpha"));
    EXPECT_EQ(tab.shownIds(), (QStringList{QStringLiteral("vx.test.Alpha"), QStringLiteral("vx.test.Zebra")}));

    // Removing rows; once the store is empty the empty state returns and the app is offered again.
    tab.remove(QStringLiteral("vx.test.Alpha"));
    tab.remove(QStringLiteral("vx.test.Zebra"));
    tab.remove(QStringLiteral("vx.test.Missing"));
    EXPECT_TRUE(tab.showsEmptyState());
    EXPECT_TRUE(environment.blacklist.bundleIds().isEmpty());
    tab.showAddSheet();
    tab.addSheet()->searchField()->setText(QStringLiteral("vx.test"));
    EXPECT_EQ(tab.addSheet()->offeredIds().size(), 2);
    // Cancel closes without change.
    QTest::mouseClick(findButton(tab.addSheet(), QStringLiteral("Cancel")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.addSheet(); }, 2000));
    EXPECT_TRUE(environment.blacklist.bundleIds().isEmpty());
}

// A screen reader reads each offered application's name, and the keyboard adds one as a click does.
TEST(PrivacyMode, TheSheetsRowsAreNamedAndReturnAddsOne)
{
    SettingsEnvironment environment;
    environment.writeApp(QStringLiteral("vx.test.Zebra"), QStringLiteral("Zebra Notes"));
    environment.writeApp(QStringLiteral("vx.test.Alpha"), QStringLiteral("Alpha Paint"));
    ASSERT_TRUE(environment.discoverySettled());
    QWidget window;
    window.show();
    PrivacyModeTab tab(environment.services(), &window);
    tab.showAddSheet();
    AddAppToPrivacyModeSheet* sheet = tab.addSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    sheet->searchField()->setText(QStringLiteral("vx.test"));
    auto* list = sheet->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 2);
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names.append(list->item(row)->data(Qt::AccessibleTextRole).toString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha Paint"), QStringLiteral("Zebra Notes")}));

    list->setFocus();
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(environment.blacklist.bundleIds(), QSet<QString>{QStringLiteral("vx.test.Zebra")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.addSheet(); }, 2000));
}

TEST(PrivacyMode, TheApplicationFoldersSheetKeepsTheDefaultsAndEditsTheUserFolders)
{
    SettingsEnvironment environment;
    environment.appDirectories.setUserDirectories({});
    QWidget window;
    window.show();
    PrivacyModeTab tab(environment.services(), &window);
    QTest::mouseClick(findButton(&tab, QStringLiteral("Advanced")), Qt::LeftButton);
    AppDirectoriesModal* sheet = tab.advancedSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->size(), QSize(600, 500));
    const int builtIn = int(environment.appDirectories.builtInList().size());
    EXPECT_EQ(sheet->rows().size(), builtIn);
    for (const auto& [path, isDefault] : sheet->rows())
        EXPECT_TRUE(isDefault) << path.toStdString();

    const QString builtInPath = *environment.appDirectories.builtInList().begin();
    environment.chooser.answers = {QStringLiteral("/opt/apps"), std::nullopt, QStringLiteral("/opt/apps"), builtInPath};
    for (int click = 0; click < 4; ++click)
        sheet->addFolder();
    EXPECT_EQ(environment.appDirectories.userDirectories(), (QSet<QString>{QStringLiteral("/opt/apps"), builtInPath}));
    EXPECT_EQ(sheet->rows().size(), builtIn + 2);
    EXPECT_TRUE(sheet->rows().contains({builtInPath, true}));
    EXPECT_TRUE(sheet->rows().contains({builtInPath, false}));
    EXPECT_TRUE(environment.chooser.requests[0].modal);

    QTest::mouseClick(findButton(sheet, QStringLiteral("Remove /opt/apps")), Qt::LeftButton);
    EXPECT_EQ(environment.appDirectories.userDirectories(), QSet<QString>{builtInPath});
    EXPECT_EQ(sheet->rows().size(), builtIn + 1);
}
