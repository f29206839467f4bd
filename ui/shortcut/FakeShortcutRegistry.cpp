#include "ui/shortcut/FakeShortcutRegistry.h"

namespace vx {

std::optional<KeyShortcut> FakeShortcutRegistry::shortcut(const QString& name) const
{
    if (const auto found = shortcuts_.constFind(name); found != shortcuts_.constEnd())
        return *found;
    if (name == floatingChatShortcutName)
        return KeyShortcut::altSpace();
    return std::nullopt;
}

void FakeShortcutRegistry::setShortcut(const QString& name, const std::optional<KeyShortcut>& shortcut)
{
    ++setCount_;
    shortcuts_.insert(name, shortcut);
    Q_EMIT shortcutChanged(name);
}

void FakeShortcutRegistry::onKeyUp(const QString& name, std::function<void()> handler)
{
    handlers_[name].push_back(std::move(handler));
}

void FakeShortcutRegistry::release(const QString& name)
{
    const auto handlers = handlers_.value(name);
    for (const auto& handler : handlers)
        handler();
}

void FakeShortcutRegistry::setGrabRefused(const QString& name, bool refused)
{
    refused_.insert(name, refused);
    Q_EMIT grabRefusedChanged(name);
}

int FakeShortcutRegistry::handlerCount(const QString& name) const
{
    return int(handlers_.value(name).size());
}

} // namespace vx
