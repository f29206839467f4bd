#include "ui/shortcut/GlobalShortcutRegistry.h"

#include "ui/views/ShortcutConverters.h"

#include <QPointer>

namespace vx {

std::optional<KeyboardShortcut> toKeyboardShortcut(const KeyShortcut& shortcut)
{
    return KeyboardShortcut::fromX11(shortcut.keysym, shortcut.modifiers);
}

std::optional<KeyShortcut> toKeyShortcut(const KeyboardShortcut& shortcut)
{
    const auto keysym = shortcut.x11Keysym();
    if (!keysym)
        return std::nullopt;
    return KeyShortcut{*keysym, shortcut.x11Modifiers() & KeyShortcut::modifierMask};
}

GlobalShortcutRegistry::GlobalShortcutRegistry(GlobalShortcuts& shortcuts, std::vector<ShortcutName> names, QObject* parent)
    : ShortcutRegistry(parent)
    , shortcuts_(shortcuts)
    , names_(std::move(names))
{
    for (const ShortcutName& name : names_)
        shortcuts_.declare(name);
    connect(&shortcuts_, &GlobalShortcuts::shortcutChanged, this, &ShortcutRegistry::shortcutChanged);
}

ShortcutName GlobalShortcutRegistry::shortcutName(const QString& name) const
{
    for (const ShortcutName& known : names_)
        if (known.name == name)
            return known;
    return ShortcutName{name, std::nullopt};
}

std::optional<KeyShortcut> GlobalShortcutRegistry::shortcut(const QString& name) const
{
    if (const auto found = ungrabbable_.find(name); found != ungrabbable_.end())
        return *found;
    const auto stored = shortcuts_.shortcut(shortcutName(name));
    return stored ? toKeyShortcut(*stored) : std::nullopt;
}

void GlobalShortcutRegistry::setShortcut(const QString& name, const std::optional<KeyShortcut>& shortcut)
{
    ungrabbable_.remove(name);
    std::optional<KeyboardShortcut> platform;
    if (shortcut) {
        platform = toKeyboardShortcut(*shortcut);
        if (!platform) {
            // Not a key the display can grab for us: nothing is stored, the old grab ends, and
            // the recorder shows what the user pressed with the refusal.
            ungrabbable_.insert(name, *shortcut);
            shortcuts_.setShortcut(shortcutName(name), std::nullopt);
            setRefused(name, true);
            return;
        }
    }
    try {
        shortcuts_.setShortcut(shortcutName(name), platform);
        setRefused(name, false);
    } catch (const HotKeyError&) {
        setRefused(name, true);
    }
}

void GlobalShortcutRegistry::onKeyUp(const QString& name, std::function<void()> handler)
{
    auto& handlers = handlers_[name];
    handlers.push_back(std::move(handler));
    if (handlers.size() > 1)
        return;
    const QPointer<GlobalShortcutRegistry> self(this);
    try {
        shortcuts_.onKeyUp(shortcutName(name), [self, name] {
            if (self)
                self->released(name);
        });
        setRefused(name, false);
    } catch (const HotKeyError&) {
        setRefused(name, true);
    }
}

void GlobalShortcutRegistry::released(const QString& name)
{
    // A handler may add handlers (the chat feature registers while the walkthrough's key-up
    // runs): those wait for the next release.
    const auto handlers = handlers_.value(name);
    for (const auto& handler : handlers)
        handler();
}

void GlobalShortcutRegistry::setRefused(const QString& name, bool refused)
{
    if (refused_.value(name) == refused)
        return;
    refused_.insert(name, refused);
    Q_EMIT grabRefusedChanged(name);
}

void RegistryShortcutService::onKeyUp(const QString& name, std::function<void()> handler)
{
    registry_.onKeyUp(name, std::move(handler));
}

std::optional<ShortcutService::Shortcut> RegistryShortcutService::shortcut(const QString& name) const
{
    const auto recorded = registry_.shortcut(name);
    if (!recorded)
        return std::nullopt;
    Shortcut shortcut;
    shortcut.keySymbol = recorded->keysym;
    if (recorded->modifiers & KeyShortcut::shift)
        shortcut.modifierFlags |= shortcutFlags::shift;
    if (recorded->modifiers & KeyShortcut::control)
        shortcut.modifierFlags |= shortcutFlags::control;
    if (recorded->modifiers & KeyShortcut::alt)
        shortcut.modifierFlags |= shortcutFlags::option;
    if (recorded->modifiers & KeyShortcut::super)
        shortcut.modifierFlags |= shortcutFlags::command;
    // Printable keys are their own menu key; others (F-keys, arrows) have none.
    if (recorded->keysym >= 0x20 && recorded->keysym <= 0x7e)
        shortcut.keyEquivalent = QString(QChar(char16_t(recorded->keysym)));
    shortcut.description = recorded->printed();
    return shortcut;
}

} // namespace vx
