#pragma once

// The shortcut registry of the running application. The combinations are the platform's
// global shortcuts (kept in the preferences and grabbed from the display); this adds what the
// recorder and the shell need on top: the X11 form the recorder reads, several key-up handlers
// per name, and whether the display refused a grab.

#include "platform/shortcut/GlobalShortcuts.h"
#include "shell/features/ChatFeature.h"
#include "ui/shortcut/ShortcutRegistry.h"

#include <QHash>

#include <vector>

namespace vx {

// The same combination in the platform's form; nothing for a key the platform cannot grab.
std::optional<KeyboardShortcut> toKeyboardShortcut(const KeyShortcut& shortcut);
std::optional<KeyShortcut> toKeyShortcut(const KeyboardShortcut& shortcut);

class GlobalShortcutRegistry final : public ShortcutRegistry {
    Q_OBJECT
public:
    // `names` are the shortcuts the application offers, with their defaults; others have none.
    GlobalShortcutRegistry(GlobalShortcuts& shortcuts, std::vector<ShortcutName> names, QObject* parent = nullptr);

    std::optional<KeyShortcut> shortcut(const QString& name) const override;
    // A combination the display refuses (or a key it cannot grab) is still stored, so the
    // recorder shows it, and reported through isGrabRefused.
    void setShortcut(const QString& name, const std::optional<KeyShortcut>& shortcut) override;
    void onKeyUp(const QString& name, std::function<void()> handler) override;
    bool isGrabRefused(const QString& name) const override { return refused_.value(name); }

private:
    ShortcutName shortcutName(const QString& name) const;
    void setRefused(const QString& name, bool refused);
    void released(const QString& name);

    GlobalShortcuts& shortcuts_;
    std::vector<ShortcutName> names_;
    QHash<QString, std::vector<std::function<void()>>> handlers_;
    QHash<QString, bool> refused_;
    QHash<QString, KeyShortcut> ungrabbable_;
};

// The registry as the shell reads it (the tray's menu key, the features' key-up handler).
class RegistryShortcutService final : public ShortcutService {
public:
    explicit RegistryShortcutService(ShortcutRegistry& registry) : registry_(registry) {}
    void onKeyUp(const QString& name, std::function<void()> handler) override;
    std::optional<Shortcut> shortcut(const QString& name) const override;

private:
    ShortcutRegistry& registry_;
};

} // namespace vx
