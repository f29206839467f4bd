#include "ui/views/ShortcutConverters.h"

#include <QTextBoundaryFinder>

#include <bit>

namespace vx {
namespace {

// The first grapheme of `text`, or the empty text.
QString firstGrapheme(const QString& text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end < 0 ? text.size() : end);
}

} // namespace

std::optional<QString> shortcutKeyEquivalent(const ShortcutService::Shortcut& shortcut)
{
    if (shortcut.keyEquivalent.isEmpty())
        return std::nullopt;
    return firstGrapheme(shortcut.keyEquivalent);
}

Qt::KeyboardModifiers shortcutEventModifiers(quint64 modifierFlags)
{
    Qt::KeyboardModifiers modifiers;
    if (modifierFlags & shortcutFlags::shift)
        modifiers |= Qt::ShiftModifier;
    if (modifierFlags & shortcutFlags::control)
        modifiers |= Qt::ControlModifier;
    if (modifierFlags & shortcutFlags::option)
        modifiers |= Qt::AltModifier;
    if (modifierFlags & shortcutFlags::command)
        modifiers |= Qt::MetaModifier;
    if (modifierFlags & shortcutFlags::numericPad)
        modifiers |= Qt::KeypadModifier;
    return modifiers;
}

QStringList shortcutKeyCapLabels(const ShortcutService::Shortcut& shortcut)
{
    const int modifiers = std::popcount(static_cast<quint32>((shortcut.modifierFlags >> 16) & 0xffff));
    QStringList labels;
    QString description = shortcut.description;
    for (int i = 0; i < modifiers && !description.isEmpty(); ++i) {
        const QString cap = firstGrapheme(description);
        labels.push_back(cap);
        description.remove(0, cap.size());
    }
    labels.push_back(description);
    return labels;
}

QKeySequence shortcutMenuKeySequence(const ShortcutService::Shortcut& shortcut)
{
    const auto key = shortcutKeyEquivalent(shortcut);
    if (!key)
        return {};
    const QKeySequence plain(key->toUpper());
    if (plain.isEmpty())
        return {};
    return QKeySequence(QKeyCombination(shortcutEventModifiers(shortcut.modifierFlags), plain[0].key()));
}

} // namespace vx
