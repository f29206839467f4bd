#include "platform/shortcut/KeyboardShortcut.h"

#include <QKeySequence>

namespace vx {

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
