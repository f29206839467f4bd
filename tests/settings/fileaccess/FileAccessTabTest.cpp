// File Access: the search switch and the approved folders, written at once under the tools'
// keys, and followed when the tools change them.
#include "settings/fileaccess/FileAccessTab.h"
#include "tests/settings/support/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vx;
using namespace vx::test;

TEST(FileAccessTab, TheSwitchWritesAtOnceAndFollowsTheTools)
{
    SettingsEnvironment environment;
    FileAccessTab tab(environment.approvals, environment.chooser);
    tab.show();
    EXPECT_FALSE(tab.searchSwitch()->isChecked());
    QTest::mouseClick(tab.searchSwitch(), Qt::LeftButton);
    EXPECT_EQ(environment.preferences.object(QStringLiteral("FileDiscoveryRequestManager.AlwaysApproved")), QVariant(true));
    // An approval dialog's "indefinitely" shows here at once.
    environment.approvals.setAlwaysApproved(false);
    EXPECT_FALSE(tab.searchSwitch()->isChecked());
    environment.approvals.setAlwaysApproved(true);
    EXPECT_TRUE(tab.searchSwitch()->isChecked());
}

TEST(FileAccessTab, TheSwitchIsASwitchThatSpaceFlips)
{
    SettingsEnvironment environment;
    FileAccessTab tab(environment.approvals, environment.chooser);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    QApplication::setActiveWindow(&tab);
    QCheckBox* toggle = tab.searchSwitch();
    // A track with room for its knob to travel, not a square box.
    EXPECT_GE(toggle->width(), toggle->height() * 3 / 2) << toggle->width() << "x" << toggle->height();
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Search and list files"));

    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(environment.approvals.alwaysApproved());
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_FALSE(environment.approvals.alwaysApproved());
}

TEST(FileAccessTab, FoldersAreAddedOnceShownWithATildeAndRemoved)
{
    SettingsEnvironment environment;
    FileAccessTab tab(environment.approvals, environment.chooser);
    tab.show();
    EXPECT_TRUE(tab.shownDirectories().isEmpty());
    const QString inside = QDir::homePath() + QStringLiteral("/Projects");
    environment.chooser.answers = {inside + QStringLiteral("/"), std::nullopt, inside, QStringLiteral("/srv/shared")};
    for (int click = 0; click < 4; ++click)
        QTest::mouseClick(findButton(&tab, QStringLiteral("Add Folder")), Qt::LeftButton);
    EXPECT_EQ(environment.approvals.approvedDirectories(), (QSet<QString>{inside, QStringLiteral("/srv/shared")}));
    EXPECT_EQ(environment.preferences.stringArray(QStringLiteral("ReadFileRequestManager.ApprovedDirectories"))->size(), 2);
    QStringList shown = tab.shownDirectories();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("/srv/shared"), QStringLiteral("~/Projects")}));
    ASSERT_FALSE(environment.chooser.requests.empty());
    EXPECT_EQ(environment.chooser.requests[0].prompt, QStringLiteral("Select Folder"));
    EXPECT_EQ(environment.chooser.requests[0].message, QStringLiteral("Choose a directory to allow file access"));

    // A folder approved in a read-file dialog is listed at once.
    auto approved = environment.approvals.approvedDirectories();
    approved.insert(QStringLiteral("/mnt/data"));
    environment.approvals.setApprovedDirectories(approved);
    EXPECT_EQ(tab.shownDirectories().size(), 3);

    for (const QString& folder : {QStringLiteral("~/Projects"), QStringLiteral("/srv/shared"), QStringLiteral("/mnt/data")})
        QTest::mouseClick(findButton(&tab, QStringLiteral("Remove ") + folder), Qt::LeftButton);
    EXPECT_TRUE(environment.approvals.approvedDirectories().isEmpty());
    EXPECT_TRUE(tab.shownDirectories().isEmpty());
}

// The folder dialog itself: a modal one answers from inside exec(), which deletes the dialog
// before it returns; a non-modal one answers when it finishes.
TEST(DialogFolderChooser, AnswersTheChosenFolderOrNothing)
{
    struct ChooserCase {
        const char* name;
        bool modal;
        bool accept;
    };
    const ChooserCase cases[] = {
        {"modal, chosen", true, true},
        {"modal, cancelled", true, false},
        {"non-modal, chosen", false, true},
        {"non-modal, cancelled", false, false},
    };
    QTemporaryDir folder;
    const QString chosen = QDir::cleanPath(folder.path());
    for (const auto& test : cases) {
        QWidget parent;
        parent.show();
        DialogFolderChooser chooser;
        std::optional<std::optional<QString>> answer;
        const auto answerDialog = [&] {
            auto* dialog = parent.findChild<QFileDialog*>();
            ASSERT_TRUE(dialog);
            if (test.accept) {
                dialog->selectFile(chosen);
                static_cast<QDialog*>(dialog)->accept(); // the file dialog's own checks run
            } else {
                dialog->reject();
            }
        };
        if (test.modal)
            QTimer::singleShot(0, &parent, answerDialog);
        chooser.chooseFolder(&parent, {QStringLiteral("Select Folder"), QStringLiteral("Choose"), test.modal},
                             [&](std::optional<QString> folderChosen) { answer = folderChosen; });
        if (!test.modal) {
            EXPECT_FALSE(answer) << test.name;
            answerDialog();
        }
        ASSERT_TRUE(answer) << test.name;
        EXPECT_EQ(*answer, test.accept ? std::optional<QString>(chosen) : std::nullopt) << test.name;
    }
}
