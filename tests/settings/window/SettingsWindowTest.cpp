// The settings window: one instance, its sidebar of five tabs, a tab made afresh at each
// selection, and a selected row that stays readable.
#include "tests/ui/style/DarkPaletteExpectations.h"
#include "settings/documents/DocumentsTab.h"
#include "settings/fileaccess/FileAccessTab.h"
#include "settings/privacy/PrivacyModeTab.h"
#include "settings/profile/ProfileTab.h"
#include "settings/shortcuts/ShortcutsTab.h"
#include "settings/window/SettingsWindow.h"
#include "tests/settings/support/SettingsTestSupport.h"
#include "ui/style/Styles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTest>

#include <algorithm>
#include <cmath>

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

namespace {

// WCAG's contrast ratio, computed here rather than trusted from the code under test.
double contrast(QColor first, QColor second)
{
    const auto luminance = [](QColor color) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    };
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

// The settings window wears the chat window's one dark palette, whatever the application's.
TEST(SettingsWindow, WearsTheOneDarkPalette)
{
    const test::LightApplicationPalette lightDesktop;
    SettingsEnvironment environment;
    SettingsWindow window(environment.services());
    test::expectTheOneDarkPalette(window);
}

TEST(SettingsWindow, TheSelectedSidebarRowIsReadableWhateverHighlightTheDesktopGives)
{
    struct Case {
        const char* name;
        QColor highlight;
        QColor highlightedText;
    };
    const Case cases[] = {
        {"dark text on dark grey", QColor(0x3a, 0x3a, 0x3c), QColor(0x1c, 0x1c, 0x1e)},
        {"white on light grey", QColor(0xc8, 0xc8, 0xc8), Qt::white},
        {"black on the brand blue", QColor(0x58, 0x92, 0xf7), Qt::black},
        {"white on a deep blue", QColor(0x30, 0x5c, 0xb0), Qt::white},
    };
    const QPalette original = QApplication::palette();
    SettingsEnvironment environment;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPalette desktop = original;
        desktop.setColor(QPalette::Highlight, c.highlight);
        desktop.setColor(QPalette::HighlightedText, c.highlightedText);
        QApplication::setPalette(desktop);

        SettingsWindow window(environment.services());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QListWidget* sidebar = window.sidebar();
        sidebar->setCurrentRow(3);
        const QRect row = sidebar->visualItemRect(sidebar->item(3));
        for (const bool active : {true, false}) {
            SCOPED_TRACE(active ? "active" : "inactive");
            QApplication::setActiveWindow(active ? &window : nullptr);
            if (active)
                sidebar->setFocus();
            QCoreApplication::processEvents();
            const QImage shot = sidebar->viewport()->grab().toImage();
            const QColor background = shot.pixelColor(row.right() - 4, row.center().y());
            const QColor text =
                sidebar->palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
            EXPECT_GE(contrast(text, background), 4.5)
                << text.name().toStdString() << " on " << background.name().toStdString();
            // The row's glyphs are drawn in it: their strongest pixel stands out as much.
            double strongest = 1;
            for (int x = row.left() + 24; x < row.left() + 110; ++x) {
                for (int y = row.top(); y <= row.bottom(); ++y)
                    strongest = std::max(strongest, contrast(shot.pixelColor(x, y), background));
            }
            EXPECT_GE(strongest, 4.5);
        }
        QApplication::setActiveWindow(nullptr);
    }
    QApplication::setPalette(original);
}
