#pragma once

#include "platform/shortcut/HotKeyGrabber.h"
#include "platform/shortcut/KeyboardShortcut.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace vx {

class Preferences;

// A shortcut the application offers under a fixed name, with the key it has until the user
// records another.
struct ShortcutName {
    QString name;
    std::optional<KeyboardShortcut> defaultShortcut;

    // Where the user's choice is kept in the preferences.
    QString preferenceKey() const { return QStringLiteral("KeyboardShortcuts_") + name; }
};

// The application's named global shortcuts: the user's choice per name in the preferences
// (an empty text when the user removed it), and one action per name, run on key release.
// GUI thread only.
class GlobalShortcuts : public QObject {
    Q_OBJECT

public:
    GlobalShortcuts(HotKeyGrabber& grabber, Preferences& preferences, QObject* parent = nullptr);
    ~GlobalShortcuts() override;

    // Makes the name known: stores its default unless a value is stored already.
    void declare(const ShortcutName& name);
    // The shortcut the name has now; nothing when the user removed it.
    std::optional<KeyboardShortcut> shortcut(const ShortcutName& name) const;
    // Records the user's choice (nothing removes it) and moves the grab of a registered action
    // to it. Throws HotKeyError when the new key cannot be grabbed; the choice is kept, so the
    // recorder can show it with the error.
    void setShortcut(const ShortcutName& name, const std::optional<KeyboardShortcut>& shortcut);

    // Runs `action` when the name's key is released. Throws HotKeyError (after logging it) when
    // the key is held by another application; the action stays registered and is grabbed again
    // when the shortcut changes.
    void onKeyUp(const ShortcutName& name, std::function<void()> action);
    // Forgets the name's action and releases its key.
    void removeHandler(const ShortcutName& name);

Q_SIGNALS:
    void shortcutChanged(const QString& name);

private:
    struct Registration {
        std::function<void()> action;
        std::optional<HotKeyGrabber::Id> grab;
    };
    void grab(const QString& name, Registration& registration);

    HotKeyGrabber& grabber_;
    Preferences& preferences_;
    std::map<QString, Registration> registrations_;
};

} // namespace vx
