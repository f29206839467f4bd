// What a key press means to the recorder, and how a combination is printed.
#include "ui/shortcut/KeyShortcut.h"

#include <gtest/gtest.h>

using namespace vx;
using Kind = RecordedKey::Kind;

namespace {
constexpr quint32 lockMask = 0x02;    // CapsLock
constexpr quint32 numLockMask = 0x10; // Mod2
} // namespace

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
        {"shifted letter is the letter",
         0x4b,
         KeyShortcut::control | KeyShortcut::shift,
         Kind::shortcut,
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

TEST(KeyShortcut, NamesTheModifiersInWordsThenTheKey)
{
    struct Case {
        KeyShortcut shortcut;
        QStringList caps;
        QString printed;
    };
    const auto caps = [](std::initializer_list<const char*> texts) {
        QStringList list;
        for (const char* text : texts)
            list.append(QString::fromUtf8(text));
        return list;
    };
    const std::vector<Case> cases = {
        {KeyShortcut::altSpace(), caps({"Alt", "Space"}), "Alt+Space"},
        {{0x6b, KeyShortcut::super | KeyShortcut::shift | KeyShortcut::control},
         caps({"Ctrl", "Shift", "Super", "K"}),
         "Ctrl+Shift+Super+K"},
        {{0x61, KeyShortcut::control | KeyShortcut::alt}, caps({"Ctrl", "Alt", "A"}), "Ctrl+Alt+A"},
        {{0x20, KeyShortcut::super}, caps({"Super", "Space"}), "Super+Space"},
        {{0xffc9, 0}, caps({"F12"}), "F12"},
        {{0xff51, KeyShortcut::control}, caps({"Ctrl", "Left"}), "Ctrl+Left"},
        {{0x2b, KeyShortcut::control}, caps({"Ctrl", "+"}), "Ctrl++"},
        {{0x10020ac, KeyShortcut::alt}, caps({"Alt", "\u20ac"}), QStringLiteral("Alt+\u20ac")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed.toStdString());
        EXPECT_EQ(shortcutKeyCapLabels(c.shortcut), c.caps);
        EXPECT_EQ(c.shortcut.printed(), c.printed);
    }
}
