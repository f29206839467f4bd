#pragma once

#include <QMetaType>
#include <qnamespace.h>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

// A global key combination as the X server sees it: the key's keysym and the modifier
// masks of the core protocol that matter for a shortcut (lock keys are never part of it).
struct KeyShortcut {
    // X11 core modifier masks.
    enum Modifier : quint32 {
        shift = 0x01,   // ShiftMask
        control = 0x04, // ControlMask
        alt = 0x08,     // Mod1Mask
        super = 0x40,   // Mod4Mask
    };
    static constexpr quint32 modifierMask = shift | control | alt | super;

    quint32 keysym = 0;
    quint32 modifiers = 0;

    // Alt+Space, the chat shortcut until the user records another.
    static KeyShortcut altSpace() { return {0x20, alt}; }

    // Qt's modifiers for the masks (Super is Meta).
    Qt::KeyboardModifiers keyboardModifiers() const;

    // The modifiers' names (`modifierNames`: "Ctrl", "Alt", "Shift", "Super"), then the key's
    // name, joined by "+": "Ctrl+Shift+K".
    QString printed() const;

    bool operator==(const KeyShortcut&) const = default;
};

// The name of a key as a key cap shows it ("Space", "A", "F5", "Left").
QString keysymName(quint32 keysym);

// The texts of a shortcut's key caps: one per modifier name, then the key's name.
QStringList shortcutKeyCapLabels(const KeyShortcut& shortcut);

// What a key press means to a recorder.
struct RecordedKey {
    enum class Kind {
        ignored,       // a modifier key alone: keep waiting
        cancel,        // Escape without modifiers
        clear,         // BackSpace or Delete without modifiers
        needsModifier, // a key that would swallow ordinary typing
        shortcut,      // a complete combination
    };
    Kind kind = Kind::ignored;
    KeyShortcut shortcut;
};

// Reads one key press (its keysym and X modifier state). NumLock, CapsLock and the other
// lock and level bits are dropped; letters are kept in lower case. A combination needs
// Ctrl, Alt or Super, except the function keys F1-F35.
RecordedKey readRecordedKey(quint32 keysym, quint32 state);

} // namespace vx

Q_DECLARE_METATYPE(vx::KeyShortcut)
Q_DECLARE_METATYPE(std::optional<vx::KeyShortcut>)
