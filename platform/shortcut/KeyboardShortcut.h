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

    // The X11 form the display grabs and the recorder reads: the key symbol (nothing for a key
    // outside the table of letters, digits, ASCII punctuation, F1-F35 and the named editing
    // and arrow keys) and the core modifier mask (Shift, Control, Mod1 = Alt, Mod4 = Super).
    std::optional<quint32> x11Keysym() const;
    quint32 x11Modifiers() const;
    // The reverse; nothing for a key symbol outside the table. Lock and other bits are dropped.
    static std::optional<KeyboardShortcut> fromX11(quint32 keysym, quint32 modifiers);
    // Nothing for a text that is not exactly one key with modifiers.
    static std::optional<KeyboardShortcut> fromString(const QString& text);

    friend bool operator==(const KeyboardShortcut& a, const KeyboardShortcut& b)
    {
        return a.key == b.key && a.modifiers == b.modifiers;
    }
};

} // namespace vx
