// The settings window: one instance, its sidebar of five tabs, and a tab made afresh at each
// selection.
#include "settings/documents/DocumentsTab.h"
#include "settings/fileaccess/FileAccessTab.h"
#include "settings/privacy/PrivacyModeTab.h"
#include "settings/profile/ProfileTab.h"
#include "settings/shortcuts/ShortcutsTab.h"
#include "settings/window/SettingsWindow.h"
#include "tests/settings/support/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTest>

using namespace vx;
using namespace vx::test;
using Item = SettingsWindow::SidebarItem;

TEST(SettingsWindow, OneWindowWithFiveTabsThatStartsAtProfile)
{
    SettingsEnvironment environment;
    QPointer<SettingsWindow> window = SettingsWindow::open(environment.services());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->objectName(), QStringLiteral("settings"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vextaro \u2013 Settings"));
    EXPECT_EQ(window->size(), QSize(900, 600));
    EXPECT_EQ(SettingsWindow::open(environment.services()), window.data());

    QStringList rows;
    for (int row = 0; row < window->sidebar()->count(); ++row)
        rows.append(window->sidebar()->item(row)->text());
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Profile"), QStringLiteral("Privacy Mode"), QStringLiteral("Documents"),
                                 QStringLiteral("File Access"), QStringLiteral("Shortcuts")}));
    EXPECT_EQ(window->selection(), Item::profile);
    EXPECT_TRUE(qobject_cast<ProfileTab*>(window->detail()));

    // The sidebar never goes below 220 nor collapses.
    auto* splitter = window->findChild<QSplitter*>();
    ASSERT_TRUE(splitter);
    EXPECT_FALSE(splitter->isCollapsible(0));
    splitter->setSizes({0, 900});
    EXPECT_GE(window->sidebar()->width(), 220);

    const std::vector<std::pair<int, const char*>> selections = {
        {1, "vx::PrivacyModeTab"}, {3, "vx::FileAccessTab"}, {4, "vx::ShortcutsTab"}, {0, "vx::ProfileTab"}};
    for (const auto& [row, type] : selections) {
        QWidget* before = window->detail();
        window->sidebar()->setCurrentRow(row);
        EXPECT_NE(window->detail(), before);
        EXPECT_STREQ(window->detail()->metaObject()->className(), type);
    }
    // Without the document pipeline wired, the Documents row shows an empty detail.
    window->sidebar()->setCurrentRow(2);
    EXPECT_STREQ(window->detail()->metaObject()->className(), "QWidget");
    EXPECT_TRUE(window->detail()->children().isEmpty());

    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
    // Opened again, it starts at Profile.
    QPointer<SettingsWindow> again = SettingsWindow::open(environment.services());
    EXPECT_EQ(again->selection(), Item::profile);
    delete again.data();
}
