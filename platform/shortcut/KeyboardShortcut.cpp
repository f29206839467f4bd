#include "platform/shortcut/KeyboardShortcut.h"

#include <QKeySequence>

#include <array>
#include <utility>

namespace vx {
namespace {

// The core protocol's masks: Shift, Control, Mod1 (Alt) and Mod4 (Super).
constexpr std::array<std::pair<Qt::KeyboardModifier, quint32>, 4> x11ModifierMasks{{
    {Qt::ShiftModifier, 0x01},
    {Qt::ControlModifier, 0x04},
    {Qt::AltModifier, 0x08},
    {Qt::MetaModifier, 0x40},
}};

// Keys whose symbol is not their character.
constexpr std::array<std::pair<Qt::Key, quint32>, 16> namedKeysyms{{
    {Qt::Key_Return, 0xff0d},
    {Qt::Key_Enter, 0xff8d},
    {Qt::Key_Tab, 0xff09},
    {Qt::Key_Escape, 0xff1b},
    {Qt::Key_Backspace, 0xff08},
    {Qt::Key_Delete, 0xffff},
    {Qt::Key_Home, 0xff50},
    {Qt::Key_End, 0xff57},
    {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},
    {Qt::Key_Right, 0xff53},
    {Qt::Key_Down, 0xff54},
    {Qt::Key_PageUp, 0xff55},
    {Qt::Key_PageDown, 0xff56},
    {Qt::Key_Insert, 0xff63},
    {Qt::Key_Print, 0xff61},
}};

} // namespace

std::optional<quint32> KeyboardShortcut::x11Keysym() const
{
    // Letters grab by their lower-case symbol: Shift is a modifier of the shortcut, not of the key.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return quint32(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return quint32(0xffbe + (key - Qt::Key_F1));
    for (const auto& [named, keysym] : namedKeysyms)
        if (named == key)
            return keysym;
    return std::nullopt;
}

quint32 KeyboardShortcut::x11Modifiers() const
{
    quint32 mask = 0;
    for (const auto& [modifier, bit] : x11ModifierMasks)
        if (modifiers & modifier)
            mask |= bit;
    return mask;
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromX11(quint32 keysym, quint32 mask)
{
    std::optional<Qt::Key> key;
    if (keysym >= 'a' && keysym <= 'z')
        key = Qt::Key(Qt::Key_A + (keysym - 'a'));
    else if (keysym >= 0x20 && keysym <= 0x7e)
        key = Qt::Key(keysym);
    else if (keysym >= 0xffbe && keysym <= 0xffbe + (Qt::Key_F35 - Qt::Key_F1))
        key = Qt::Key(Qt::Key_F1 + (keysym - 0xffbe));
    else
        for (const auto& [named, symbol] : namedKeysyms)
            if (symbol == keysym)
                key = named;
    if (!key)
        return std::nullopt;
    Qt::KeyboardModifiers modifiers;
    for (const auto& [modifier, bit] : x11ModifierMasks)
        if (mask & bit)
            modifiers |= modifier;
    return KeyboardShortcut{*key, modifiers};
}

QString KeyboardShortcut::toString() const
{
    return QKeySequence(QKeyCombination(modifiers, key)).toString(QKeySequence::PortableText);
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromString(const QString& text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination combination = sequence[0];
    if (combination.key() == Qt::Key_unknown || combination.key() == Qt::Key(0))
        return std::nullopt;
    return KeyboardShortcut{combination.key(), combination.keyboardModifiers()};
}

} // namespace vx
