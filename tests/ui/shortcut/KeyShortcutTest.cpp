// What a key press means to the recorder, and how a combination is printed.
#include "ui/shortcut/KeyShortcut.h"

#include <gtest/gtest.h>

using namespace vx;
using Kind = RecordedKey::Kind;

namespace {
constexpr quint32 lockMask = 0x02;    // CapsLock
constexpr quint32 numLockMask = 0x10; // Mod2
}

TEST(KeyShortcut, ReadsKeyPressesAsTheRecorderNeeds)
{
    struct Case {
        const char* name;
        quint32 keysym, state;
        Kind kind;
        KeyShortcut shortcut;
    };
    const std::vector<Case> cases = {
        {"alt space", 0x20, KeyShortcut::alt, Kind::shortcut, {0x20, KeyShortcut::alt}},
        {"lock keys dropped", 0x20, KeyShortcut::alt | lockMask | numLockMask, Kind::shortcut, {0x20, KeyShortcut::alt}},
        {"shifted letter is the letter", 0x4b, KeyShortcut::control | KeyShortcut::shift, Kind::shortcut,
         {0x6b, KeyShortcut::control | KeyShortcut::shift}},
        {"super", 0x61, KeyShortcut::super, Kind::shortcut, {0x61, KeyShortcut::super}},
        {"a function key alone", 0xffc2, 0, Kind::shortcut, {0xffc2, 0}},
        {"a letter alone", 0x61, 0, Kind::needsModifier, {0x61, 0}},
        {"shift is not enough", 0x61, KeyShortcut::shift, Kind::needsModifier, {0x61, KeyShortcut::shift}},
        {"a modifier key alone", 0xffe9, KeyShortcut::alt, Kind::ignored, {}},
        {"escape cancels", 0xff1b, 0, Kind::cancel, {}},
        {"escape with numlock cancels", 0xff1b, numLockMask, Kind::cancel, {}},
        {"backspace clears", 0xff08, 0, Kind::clear, {}},
        {"ctrl backspace is a combination", 0xff08, KeyShortcut::control, Kind::shortcut, {0xff08, KeyShortcut::control}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordedKey read = readRecordedKey(c.keysym, c.state);
        EXPECT_EQ(read.kind, c.kind);
        if (c.kind == Kind::shortcut || c.kind == Kind::needsModifier) {
            EXPECT_EQ(read.shortcut, c.shortcut);
        }
    }
}

TEST(KeyShortcut, PrintsOneCharacterPerModifierThenTheKey)
{
    const std::vector<std::pair<KeyShortcut, QStringList>> cases = {
        {KeyShortcut::altSpace(), {QStringLiteral("\u2325"), QStringLiteral("Space")}},
        {{0x6b, KeyShortcut::super | KeyShortcut::shift | KeyShortcut::control},
         {QStringLiteral("\u2303"), QStringLiteral("\u21e7"), QStringLiteral("\u2756"), QStringLiteral("K")}},
        {{0xffc9, 0}, {QStringLiteral("F12")}},
        {{0xff51, KeyShortcut::control}, {QStringLiteral("\u2303"), QStringLiteral("Left")}},
        {{0x10020ac, KeyShortcut::alt}, {QStringLiteral("\u2325"), QStringLiteral("\u20ac")}},
    };
    for (const auto& [shortcut, labels] : cases) {
        EXPECT_EQ(shortcutKeyCapLabels(shortcut), labels);
        EXPECT_EQ(shortcut.printed(), labels.join(QString()));
    }
}
