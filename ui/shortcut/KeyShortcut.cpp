#include "ui/shortcut/KeyShortcut.h"

#include "ui/views/ShortcutConverters.h"

#include <QHash>

namespace vx {
namespace {

constexpr quint32 keysymF1 = 0xffbe;
constexpr quint32 keysymF35 = 0xffe0;

bool isModifierKeysym(quint32 keysym)
{
    // Shift_L .. Hyper_R, and the ISO level and group shifts.
    return (keysym >= 0xffe1 && keysym <= 0xffee) || (keysym >= 0xfe01 && keysym <= 0xfe13) || keysym == 0xff7e
           || keysym == 0xff7f;
}

const QHash<quint32, QString>& keyNames()
{
    static const QHash<quint32, QString> names = {
        {0x20, QStringLiteral("Space")},       {0xff08, QStringLiteral("Backspace")}, {0xff09, QStringLiteral("Tab")},
        {0xff0d, QStringLiteral("Return")},    {0xff1b, QStringLiteral("Esc")},       {0xffff, QStringLiteral("Delete")},
        {0xff50, QStringLiteral("Home")},      {0xff51, QStringLiteral("Left")},      {0xff52, QStringLiteral("Up")},
        {0xff53, QStringLiteral("Right")},     {0xff54, QStringLiteral("Down")},      {0xff55, QStringLiteral("Page Up")},
        {0xff56, QStringLiteral("Page Down")}, {0xff57, QStringLiteral("End")},       {0xff63, QStringLiteral("Insert")},
        {0xff61, QStringLiteral("Print")},     {0xff13, QStringLiteral("Pause")},     {0xff8d, QStringLiteral("Enter")},
    };
    return names;
}

} // namespace

QString keysymName(quint32 keysym)
{
    if (const auto found = keyNames().constFind(keysym); found != keyNames().constEnd())
        return *found;
    if (keysym >= keysymF1 && keysym <= keysymF35)
        return QStringLiteral("F%1").arg(keysym - keysymF1 + 1);
    if (keysym >= 0x21 && keysym <= 0x7e)
        return QString(QChar(char16_t(keysym))).toUpper();
    // Latin-1 keysyms are their code points; Unicode keysyms carry 0x01000000.
    if (keysym >= 0xa0 && keysym <= 0xff)
        return QString(QChar(char16_t(keysym))).toUpper();
    if ((keysym & 0xff000000) == 0x01000000) {
        const char32_t code = keysym & 0x00ffffff;
        return QString::fromUcs4(&code, 1).toUpper();
    }
    return QStringLiteral("0x%1").arg(keysym, 0, 16);
}

Qt::KeyboardModifiers KeyShortcut::keyboardModifiers() const
{
    Qt::KeyboardModifiers result;
    if (modifiers & control)
        result |= Qt::ControlModifier;
    if (modifiers & alt)
        result |= Qt::AltModifier;
    if (modifiers & shift)
        result |= Qt::ShiftModifier;
    if (modifiers & super)
        result |= Qt::MetaModifier;
    return result;
}

QString KeyShortcut::printed() const
{
    return shortcutKeyCapLabels(*this).join(QLatin1Char('+'));
}

QStringList shortcutKeyCapLabels(const KeyShortcut& shortcut)
{
    return modifierNames(shortcut.keyboardModifiers()) << keysymName(shortcut.keysym);
}

RecordedKey readRecordedKey(quint32 keysym, quint32 state)
{
    const quint32 modifiers = state & KeyShortcut::modifierMask;
    if (keysym == 0 || isModifierKeysym(keysym))
        return {};
    if (modifiers == 0 && keysym == 0xff1b)
        return {RecordedKey::Kind::cancel, {}};
    if (modifiers == 0 && (keysym == 0xff08 || keysym == 0xffff))
        return {RecordedKey::Kind::clear, {}};
    // Upper-case Latin letters arrive with Shift; the key is the same.
    if (keysym >= 0x41 && keysym <= 0x5a)
        keysym += 0x20;
    const bool functionKey = keysym >= keysymF1 && keysym <= keysymF35;
    if (!functionKey && (modifiers & (KeyShortcut::control | KeyShortcut::alt | KeyShortcut::super)) == 0)
        return {RecordedKey::Kind::needsModifier, {keysym, modifiers}};
    return {RecordedKey::Kind::shortcut, {keysym, modifiers}};
}

} // namespace vx
