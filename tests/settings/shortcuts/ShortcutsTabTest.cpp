// The Shortcuts tab: the chat shortcut's recorder, and a line when the display refused it.
#include "settings/shortcuts/ShortcutsTab.h"
#include "tests/settings/support/SettingsTestSupport.h"
#include "ui/shortcut/ShortcutRecorder.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace vx;
using namespace vx::test;

TEST(ShortcutsTab, ShowsTheChatShortcutAndSaysWhenItWasRefused)
{
    FakeShortcutRegistry shortcuts;
    ShortcutsTab tab(shortcuts);
    tab.show();
    EXPECT_TRUE(visibleTexts(&tab).contains(QStringLiteral("Chat Overlay")));
    EXPECT_EQ(tab.recorder()->displayedText(), QStringLiteral("Alt+Space"));
    EXPECT_FALSE(tab.grabNote()->isVisibleTo(&tab));

    shortcuts.setGrabRefused(floatingChatShortcutName, true);
    EXPECT_TRUE(tab.grabNote()->isVisibleTo(&tab));
    // A combination recorded elsewhere shows here.
    shortcuts.setShortcut(floatingChatShortcutName, KeyShortcut{0x20, KeyShortcut::control});
    EXPECT_EQ(tab.recorder()->displayedText(), QStringLiteral("Ctrl+Space"));
    shortcuts.setGrabRefused(floatingChatShortcutName, false);
    EXPECT_FALSE(tab.grabNote()->isVisibleTo(&tab));
}
