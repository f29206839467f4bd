// The X11 grabber on a private display: a synthesized Alt+Space fires once, on release, also
// with NumLock on; a key that another client holds is reported.

#include "core/preferences/InMemoryPreferences.h"
#include "platform/shortcut/GlobalShortcuts.h"
#include "platform/shortcut/linux/XcbHotKeyGrabber.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace vx;

namespace {

// Another client of the display: types with XTest and grabs keys of its own.
class KeyboardClient {
public:
    KeyboardClient()
    {
        c_ = xcb_connect(nullptr, nullptr);
        EXPECT_FALSE(xcb_connection_has_error(c_));
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        symbols_ = xcb_key_symbols_alloc(c_);
    }
    ~KeyboardClient()
    {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(c_);
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        EXPECT_TRUE(codes && *codes != XCB_NO_SYMBOL);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    void key(xcb_keysym_t keysym, bool press)
    {
        xcb_test_fake_input(c_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
    }
    // Waits until the server has handled everything sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    void rawKey(xcb_keycode_t code, bool press)
    {
        xcb_test_fake_input(c_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // Puts the key symbol on every level of a key code.
    void remap(xcb_keycode_t code, xcb_keysym_t keysym)
    {
        auto* reply = xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, code, 1), nullptr);
        ASSERT_TRUE(reply);
        const std::uint8_t perKeycode = reply->keysyms_per_keycode;
        std::free(reply);
        std::vector<xcb_keysym_t> symbols(perKeycode, keysym);
        xcb_change_keyboard_mapping(c_, 1, code, perKeycode, symbols.data());
        sync();
    }
    bool grab(xcb_keysym_t keysym, std::uint16_t modifiers)
    {
        auto cookie =
            xcb_grab_key_checked(c_, 1, root_, modifiers, keycode(keysym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(c_, cookie);
        std::free(error);
        return !error;
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
};

// Xvfb resets when its last client leaves, and a client connecting meanwhile fails: one
// connection stays open for the whole run.
class DisplayKeeper : public ::testing::Environment {
public:
    void SetUp() override { connection_ = xcb_connect(nullptr, nullptr); }
    void TearDown() override { xcb_disconnect(connection_); }

private:
    xcb_connection_t* connection_ = nullptr;
};
const auto* const displayKeeper = ::testing::AddGlobalTestEnvironment(new DisplayKeeper);

constexpr xcb_keysym_t altKey = 0xffe9; // Alt_L
constexpr xcb_keysym_t spaceKey = 0x20;
constexpr xcb_keysym_t numLockKey = 0xff7f;

const ShortcutName grabberFloatingChat{QStringLiteral("floatingChat"), KeyboardShortcut{Qt::Key_Space, Qt::AltModifier}};

TEST(XcbHotKeyGrabber, AltSpaceFiresOnceOnReleaseAlsoWithNumLockOn)
{
    XcbHotKeyGrabber grabber;
    InMemoryPreferences preferences;
    GlobalShortcuts shortcuts(grabber, preferences);
    int fired = 0;
    shortcuts.onKeyUp(grabberFloatingChat, [&] { ++fired; });

    // A second shortcut, typed while Alt+Space is held, shows how far the grabber has read.
    const ShortcutName marker{QStringLiteral("marker"), KeyboardShortcut{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier}};
    int markers = 0;
    shortcuts.onKeyUp(marker, [&] { ++markers; });

    KeyboardClient keyboard;
    keyboard.key(altKey, true);
    keyboard.key(spaceKey, true);
    keyboard.key(0xffe3, true); // Control_L
    keyboard.key('k', true);
    keyboard.key('k', false);
    keyboard.key(0xffe3, false);
    keyboard.sync();
    ASSERT_TRUE(vx::test::waitUntil([&] { return markers == 1; }));
    EXPECT_EQ(fired, 0); // pressed, not yet released
    keyboard.key(spaceKey, false);
    keyboard.key(altKey, false);
    keyboard.sync();
    ASSERT_TRUE(vx::test::waitUntil([&] { return fired >= 1; }));

    // NumLock on: the grab of that lock state answers.
    keyboard.key(numLockKey, true);
    keyboard.key(numLockKey, false);
    keyboard.key(altKey, true);
    keyboard.key(spaceKey, true);
    keyboard.key(spaceKey, false);
    keyboard.key(altKey, false);
    keyboard.key(numLockKey, true);
    keyboard.key(numLockKey, false);
    keyboard.sync();
    ASSERT_TRUE(vx::test::waitUntil([&] { return fired >= 2; }));
    EXPECT_EQ(fired, 2);

    // Space alone is not the shortcut.
    keyboard.key(spaceKey, true);
    keyboard.key(spaceKey, false);
    keyboard.key(altKey, true);
    keyboard.key(spaceKey, true);
    keyboard.key(spaceKey, false);
    keyboard.key(altKey, false);
    keyboard.sync();
    ASSERT_TRUE(vx::test::waitUntil([&] { return fired >= 3; }));
    EXPECT_EQ(fired, 3);
}

TEST(XcbHotKeyGrabber, AKeyMappedAfterwardsIsGrabbedToo)
{
    XcbHotKeyGrabber grabber;
    InMemoryPreferences preferences;
    GlobalShortcuts shortcuts(grabber, preferences);
    int fired = 0;
    shortcuts.onKeyUp(grabberFloatingChat, [&] { ++fired; });

    // A spare key code becomes a second Space key; the grabber takes it once it has read the
    // mapping change.
    KeyboardClient keyboard;
    constexpr xcb_keycode_t spare = 250;
    keyboard.remap(spare, spaceKey);
    EXPECT_TRUE(vx::test::waitUntil([&] {
        keyboard.key(altKey, true);
        keyboard.rawKey(spare, true);
        keyboard.rawKey(spare, false);
        keyboard.key(altKey, false);
        keyboard.sync();
        QCoreApplication::processEvents();
        return fired >= 1;
    }));
    keyboard.remap(spare, 0);
}

TEST(XcbHotKeyGrabber, AKeyThatAnotherClientHoldsIsReported)
{
    KeyboardClient other;
    ASSERT_TRUE(other.grab(spaceKey, XCB_MOD_MASK_1));
    XcbHotKeyGrabber grabber;
    InMemoryPreferences preferences;
    GlobalShortcuts shortcuts(grabber, preferences);
    try {
        shortcuts.onKeyUp(grabberFloatingChat, [] {});
        FAIL() << "the grab was not refused";
    } catch (const HotKeyError& error) {
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Alt+Space is already in use by another application."));
    }
    // Nothing of the refused grab stays behind: another shortcut still works.
    const ShortcutName another{QStringLiteral("other"), KeyboardShortcut{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier}};
    EXPECT_NO_THROW(shortcuts.onKeyUp(another, [] {}));
}

} // namespace
