// The recorder: a click starts recording with the keyboard grabbed, the first complete
// combination is stored in the service, and every way out lets the keyboard go.
#include "ui/shortcut/FakeShortcutRegistry.h"
#include "ui/shortcut/ShortcutRecorder.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vx;

namespace {

void pressNative(QWidget* target, quint32 keysym, quint32 state)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, 0, keysym, state);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, 0, keysym, state);
    QApplication::sendEvent(target, &release);
}

struct RecorderFixture {
    RecorderFixture()
    {
        window.resize(300, 80);
        recorder = new ShortcutRecorder(shortcuts, floatingChatShortcutName, &window);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Bare Xvfb has no window manager to activate the window; focus needs an active one.
        QApplication::setActiveWindow(&window);
    }
    void clickRecorder()
    {
        QTest::mouseClick(recorder->findChild<QPushButton*>(QStringLiteral("shortcutRecorderButton")), Qt::LeftButton);
    }

    FakeShortcutRegistry shortcuts;
    QWidget window;
    ShortcutRecorder* recorder;
};

} // namespace

TEST(ShortcutRecorder, RecordsTheFirstCompleteCombinationWithTheKeyboardGrabbed)
{
    RecorderFixture f;
    EXPECT_EQ(f.recorder->displayedText(), QStringLiteral("Alt+Space"));
    QSignalSpy recorded(f.recorder, &ShortcutRecorder::shortcutRecorded);
    f.clickRecorder();
    ASSERT_TRUE(f.recorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), f.recorder);

    pressNative(f.recorder, 0xffe3, KeyShortcut::control); // Control alone: keep waiting
    pressNative(f.recorder, 0x61, 0);                      // a plain letter: refused
    EXPECT_TRUE(f.recorder->isRecording());
    EXPECT_EQ(f.shortcuts.setCount(), 0);
    pressNative(f.recorder, 0x4b, KeyShortcut::control | KeyShortcut::shift | 0x10);
    EXPECT_FALSE(f.recorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    const KeyShortcut expected{0x6b, KeyShortcut::control | KeyShortcut::shift};
    EXPECT_EQ(f.shortcuts.shortcut(floatingChatShortcutName), expected);
    ASSERT_EQ(recorded.count(), 1);
    EXPECT_EQ(recorded.at(0).at(0).value<std::optional<KeyShortcut>>(), expected);
    EXPECT_EQ(f.recorder->displayedText(), QStringLiteral("Ctrl+Shift+K"));
}

// A combination with the "&" key reads as typed: "&" is shown, not taken for a mnemonic.
TEST(ShortcutRecorder, TheAmpersandKeyReadsAsTyped)
{
    RecorderFixture f;
    f.clickRecorder();
    pressNative(f.recorder, 0x26, KeyShortcut::control);
    ASSERT_FALSE(f.recorder->isRecording());
    EXPECT_EQ(f.recorder->displayedText(), QStringLiteral("Ctrl+&"));
    auto* button = f.recorder->findChild<QPushButton*>(QStringLiteral("shortcutRecorderButton"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Ctrl+&"));
    EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty());
    // The button draws its text with mnemonics shown: what it lays out is the whole
    // combination, its last "&" included.
    const QFontMetrics metrics(button->font());
    EXPECT_EQ(metrics.size(Qt::TextShowMnemonic, button->text()), metrics.size(0, QStringLiteral("Ctrl+&")));
}

TEST(ShortcutRecorder, EscapeCancelsBackspaceClearsAndLeavingEndsTheGrab)
{
    RecorderFixture f;
    f.clickRecorder();
    pressNative(f.recorder, 0xff1b, 0);
    EXPECT_FALSE(f.recorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(f.shortcuts.setCount(), 0);

    f.clickRecorder();
    pressNative(f.recorder, 0xff08, 0);
    EXPECT_FALSE(f.recorder->isRecording());
    EXPECT_EQ(f.shortcuts.shortcut(floatingChatShortcutName), std::nullopt);
    EXPECT_EQ(f.recorder->displayedText(), QStringLiteral("Record Shortcut"));

    // Focus moving elsewhere, and the recorder being hidden, both end recording.
    auto* other = new QPushButton(QStringLiteral("Other"), &f.window);
    other->show();
    f.clickRecorder();
    ASSERT_TRUE(f.recorder->isRecording());
    other->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.recorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);

    f.clickRecorder();
    ASSERT_TRUE(f.recorder->isRecording());
    f.recorder->hide();
    EXPECT_FALSE(f.recorder->isRecording());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}
