#pragma once

#include "ui/shortcut/KeyShortcut.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vx {

// The name of the shortcut that opens the chat over any application.
inline const QString floatingChatShortcutName = QStringLiteral("floatingChat");

// The global keyboard-shortcut service as its users see it: the combination stored under a
// name, the key-up handlers of a name, and whether the display gave us the key. On the GUI
// thread.
class ShortcutRegistry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The combination stored under `name`, or none when the user cleared it.
    virtual std::optional<KeyShortcut> shortcut(const QString& name) const = 0;
    // Stores the combination (none clears it) and grabs it from now on.
    virtual void setShortcut(const QString& name, const std::optional<KeyShortcut>& shortcut) = 0;
    // Adds a handler called whenever the shortcut of `name` is released, whichever
    // application is in front. Handlers stay for the service's life.
    virtual void onKeyUp(const QString& name, std::function<void()> handler) = 0;
    // The display refused the grab of the combination (another client, often the window
    // manager, holds it): pressing it does nothing for us.
    virtual bool isGrabRefused(const QString& name) const = 0;

Q_SIGNALS:
    void shortcutChanged(const QString& name);
    void grabRefusedChanged(const QString& name);
};

} // namespace vx
