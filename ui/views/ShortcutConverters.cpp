#include "ui/views/ShortcutConverters.h"

#include <QTextBoundaryFinder>

#include <bit>
#include <utility>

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

constexpr std::pair<Qt::KeyboardModifier, const char*> modifierNameTable[] = {
    {Qt::ControlModifier, "Ctrl"},
    {Qt::AltModifier, "Alt"},
    {Qt::ShiftModifier, "Shift"},
    {Qt::MetaModifier, "Super"},
};

} // namespace

QStringList modifierNames(Qt::KeyboardModifiers modifiers)
{
    QStringList names;
    for (const auto& [modifier, name] : modifierNameTable) {
        if (modifiers & modifier)
            names.append(QString::fromLatin1(name));
    }
    return names;
}

QString ModifierNamesTranslator::translate(const char* context, const char* sourceText, const char*, int) const
{
    // QKeySequence's native text asks for "Ctrl", "Alt", "Shift" and "Meta" in this context.
    if (qstrcmp(context, "QShortcut") != 0)
        return {};
    const std::pair<const char*, Qt::KeyboardModifier> qtNames[] = {
        {"Ctrl", Qt::ControlModifier}, {"Alt", Qt::AltModifier}, {"Shift", Qt::ShiftModifier}, {"Meta", Qt::MetaModifier}};
    for (const auto& [qtName, modifier] : qtNames) {
        if (qstrcmp(sourceText, qtName) == 0)
            return modifierNames(modifier).value(0);
    }
    return {};
}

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
    // Modifier names never hold a "+", so the key itself may be one ("Ctrl++").
    for (int i = 0; i < modifiers; ++i) {
        const qsizetype plus = description.indexOf(QLatin1Char('+'));
        if (plus <= 0)
            break;
        labels.push_back(description.left(plus));
        description.remove(0, plus + 1);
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
