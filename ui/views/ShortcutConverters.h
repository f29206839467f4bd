#pragma once

#include "shell/features/ChatFeature.h"

#include <QKeySequence>
#include <QStringList>
#include <QTranslator>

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

// The names of the modifiers held, as GNOME and KDE write them and in this order: "Ctrl",
// "Alt", "Shift", "Super" (Qt's Meta). Every shortcut text the user sees names modifiers here.
QStringList modifierNames(Qt::KeyboardModifiers modifiers);

// Makes Qt's own shortcut texts (the key sequences shown in menus) use those names: Qt writes
// "Meta" where the desktops write "Super". The application installs it once.
class ModifierNamesTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
};

// The first character (grapheme) of the service's key equivalent; none when it gives none.
std::optional<QString> shortcutKeyEquivalent(const ShortcutService::Shortcut& shortcut);
// Shift, Control, Alt (option), Meta (command, the Super key) and Keypad; caps lock and
// function have no Qt modifier and other bits are ignored.
Qt::KeyboardModifiers shortcutEventModifiers(quint64 modifierFlags);
// One label per key cap from the service's description ("Ctrl+Alt+K"): one modifier name per
// modifier bit among bits 16-31 while the description has a "+" after one, then what is left.
QStringList shortcutKeyCapLabels(const ShortcutService::Shortcut& shortcut);
// The menu item's key sequence: the key equivalent with the shortcut's modifiers; empty when
// there is no key equivalent.
QKeySequence shortcutMenuKeySequence(const ShortcutService::Shortcut& shortcut);

} // namespace vx
