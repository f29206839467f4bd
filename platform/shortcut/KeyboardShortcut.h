#pragma once

#include <QString>
#include <Qt>

#include <optional>

namespace vx {

// A key with its modifiers, as the user records it. Written in Qt's portable form
// ("Alt+Space"), which is also how it is stored.
struct KeyboardShortcut {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;

    QString toString() const;
    // Nothing for a text that is not exactly one key with modifiers.
    static std::optional<KeyboardShortcut> fromString(const QString& text);

    friend bool operator==(const KeyboardShortcut& a, const KeyboardShortcut& b)
    {
        return a.key == b.key && a.modifiers == b.modifiers;
    }
};

} // namespace vx
