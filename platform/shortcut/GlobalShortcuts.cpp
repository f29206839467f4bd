#include "platform/shortcut/GlobalShortcuts.h"

#include "core/preferences/Preferences.h"
#include "core/runtime/Log.h"

namespace vx {

GlobalShortcuts::GlobalShortcuts(HotKeyGrabber& grabber, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , grabber_(grabber)
    , preferences_(preferences)
{
}

GlobalShortcuts::~GlobalShortcuts()
{
    for (auto& [name, registration] : registrations_)
        if (registration.grab)
            grabber_.release(*registration.grab);
}

void GlobalShortcuts::declare(const ShortcutName& name)
{
    if (preferences_.object(name.preferenceKey()))
        return;
    preferences_.set(name.preferenceKey(), name.defaultShortcut ? name.defaultShortcut->toString() : QString());
}

std::optional<KeyboardShortcut> GlobalShortcuts::shortcut(const ShortcutName& name) const
{
    const auto stored = preferences_.object(name.preferenceKey());
    if (!stored)
        return name.defaultShortcut;
    return KeyboardShortcut::fromString(stored->toString());
}

void GlobalShortcuts::setShortcut(const ShortcutName& name, const std::optional<KeyboardShortcut>& shortcut)
{
    preferences_.set(name.preferenceKey(), shortcut ? shortcut->toString() : QString());
    Q_EMIT shortcutChanged(name.name);
    auto found = registrations_.find(name.name);
    if (found == registrations_.end())
        return;
    if (found->second.grab)
        grabber_.release(*std::exchange(found->second.grab, std::nullopt));
    if (shortcut) {
        auto& registration = found->second;
        auto action = registration.action;
        registration.grab = grabber_.grab(*shortcut, std::move(action));
    }
}

void GlobalShortcuts::onKeyUp(const ShortcutName& name, std::function<void()> action)
{
    declare(name);
    removeHandler(name);
    auto& registration = registrations_[name.name];
    registration.action = std::move(action);
    const auto current = shortcut(name);
    if (!current)
        return;
    try {
        auto copy = registration.action;
        registration.grab = grabber_.grab(*current, std::move(copy));
    } catch (const HotKeyError& error) {
        log::error("GlobalShortcuts", QStringLiteral("Cannot register the shortcut \"%1\" (%2): %3")
                                          .arg(name.name, current->toString(), error.localizedDescription()));
        throw;
    }
}

void GlobalShortcuts::removeHandler(const ShortcutName& name)
{
    auto found = registrations_.find(name.name);
    if (found == registrations_.end())
        return;
    if (found->second.grab)
        grabber_.release(*found->second.grab);
    registrations_.erase(found);
}

} // namespace vx
