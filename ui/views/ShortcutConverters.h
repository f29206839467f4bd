#pragma once

#include "shell/features/ChatFeature.h"

#include <QKeySequence>
#include <QStringList>

#include <optional>

namespace vx {

// Modifier flag bits of a recorded shortcut.
namespace shortcutFlags {
inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
inline constexpr quint64 numericPad = 0x200000;
inline constexpr quint64 function = 0x800000;
} // namespace shortcutFlags

// The first character (grapheme) of the service's key equivalent; none when it gives none.
std::optional<QString> shortcutKeyEquivalent(const ShortcutService::Shortcut& shortcut);
// Shift, Control, Alt (option), Meta (command, the Super key) and Keypad; caps lock and
// function have no Qt modifier and other bits are ignored.
Qt::KeyboardModifiers shortcutEventModifiers(quint64 modifierFlags);
// One label per key cap: one character of the description per modifier bit among bits
// 16-31, then what is left (possibly empty).
QStringList shortcutKeyCapLabels(const ShortcutService::Shortcut& shortcut);
// The menu item's key sequence: the key equivalent with the shortcut's modifiers; empty when
// there is no key equivalent.
QKeySequence shortcutMenuKeySequence(const ShortcutService::Shortcut& shortcut);

} // namespace vx
