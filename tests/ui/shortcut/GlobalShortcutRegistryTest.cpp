#include "ui/shortcut/GlobalShortcutRegistry.h"

#include "core/preferences/InMemoryPreferences.h"
#include "platform/shortcut/FakeHotKeyGrabber.h"
#include "ui/views/ShortcutConverters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vx {
namespace {

const ShortcutName registryChatName{QStringLiteral("floatingChat"), KeyboardShortcut{Qt::Key_Space, Qt::AltModifier}};

TEST(ShortcutForms, TheRecordersFormAndThePlatformsAgree)
{
    struct Row {
        KeyShortcut recorded;
        std::optional<QString> portable;
    };
    const std::vector<Row> rows = {
        {{0x20, KeyShortcut::alt}, QStringLiteral("Alt+Space")},
        {{'k', KeyShortcut::control | KeyShortcut::shift}, QStringLiteral("Ctrl+Shift+K")},
        {{0xffc2, 0}, QStringLiteral("F5")},
        {{0xff52, KeyShortcut::super}, QStringLiteral("Meta+Up")},
        {{'1', KeyShortcut::alt | KeyShortcut::super}, QStringLiteral("Meta+Alt+1")},
        {{0x1008ff13, KeyShortcut::control}, std::nullopt}, // a media key: not grabbed by us
    };
    for (const Row& row : rows) {
        const auto platform = toKeyboardShortcut(row.recorded);
        ASSERT_EQ(platform.has_value(), row.portable.has_value()) << row.recorded.printed().toStdString();
        if (!platform)
            continue;
        EXPECT_EQ(platform->toString(), *row.portable);
        EXPECT_EQ(toKeyShortcut(*platform), row.recorded);
    }
}

struct RegistryFixture : ::testing::Test {
    InMemoryPreferences preferences;
    FakeHotKeyGrabber grabber;
    GlobalShortcuts shortcuts{grabber, preferences};
    GlobalShortcutRegistry registry{shortcuts, {registryChatName}};
};

TEST_F(RegistryFixture, StoresInThePreferencesAndRunsEveryHandlerOnRelease)
{
    EXPECT_EQ(registry.shortcut(floatingChatShortcutName), KeyShortcut::altSpace());
    int first = 0, second = 0;
    registry.onKeyUp(floatingChatShortcutName, [&] {
        ++first;
        // Added while a release runs: waits for the next one.
        registry.onKeyUp(floatingChatShortcutName, [&] { ++second; });
    });
    grabber.pressAndRelease(KeyboardShortcut{Qt::Key_Space, Qt::AltModifier});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    QSignalSpy changed(&registry, &ShortcutRegistry::shortcutChanged);
    registry.setShortcut(floatingChatShortcutName, KeyShortcut{'j', KeyShortcut::control});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(preferences.object(registryChatName.preferenceKey())->toString(), QStringLiteral("Ctrl+J"));
    EXPECT_EQ(grabber.grabbedShortcuts().size(), 1u);
    grabber.pressAndRelease(KeyboardShortcut{Qt::Key_J, Qt::ControlModifier});
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);

    registry.setShortcut(floatingChatShortcutName, std::nullopt);
    EXPECT_EQ(registry.shortcut(floatingChatShortcutName), std::nullopt);
    EXPECT_TRUE(grabber.grabbedShortcuts().empty());
}

TEST_F(RegistryFixture, ARefusedGrabIsReportedAndClearedByAKeyThatWorks)
{
    grabber.holdElsewhere(KeyboardShortcut{Qt::Key_Space, Qt::AltModifier});
    QSignalSpy refused(&registry, &ShortcutRegistry::grabRefusedChanged);
    registry.onKeyUp(floatingChatShortcutName, [] {});
    EXPECT_TRUE(registry.isGrabRefused(floatingChatShortcutName));
    EXPECT_EQ(refused.count(), 1);

    registry.setShortcut(floatingChatShortcutName, KeyShortcut{'j', KeyShortcut::control});
    EXPECT_FALSE(registry.isGrabRefused(floatingChatShortcutName));

    // A key the display cannot grab for us is shown as recorded and reported refused.
    const KeyShortcut media{0x1008ff13, KeyShortcut::control};
    registry.setShortcut(floatingChatShortcutName, media);
    EXPECT_EQ(registry.shortcut(floatingChatShortcutName), media);
    EXPECT_TRUE(registry.isGrabRefused(floatingChatShortcutName));
    EXPECT_TRUE(grabber.grabbedShortcuts().empty());
}

TEST_F(RegistryFixture, TheShellReadsTheMenuKeyAndKeyCaps)
{
    RegistryShortcutService service(registry);
    const auto chat = service.shortcut(floatingChatShortcutName);
    ASSERT_TRUE(chat);
    EXPECT_EQ(shortcutMenuKeySequence(*chat), QKeySequence(QStringLiteral("Alt+Space")));
    EXPECT_EQ(shortcutKeyCapLabels(*chat), (QStringList{QStringLiteral("Alt"), QStringLiteral("Space")}));
    registry.setShortcut(floatingChatShortcutName, KeyShortcut{0xffc2, KeyShortcut::shift});
    EXPECT_EQ(shortcutMenuKeySequence(*service.shortcut(floatingChatShortcutName)), QKeySequence());
    EXPECT_EQ(service.shortcut(QStringLiteral("unknown")), std::nullopt);
}

} // namespace
} // namespace vx
