#include "ui/shortcut/FakeGlobalShortcuts.h"

namespace vx {

std::optional<KeyShortcut> FakeGlobalShortcuts::shortcut(const QString& name) const
{
    if (const auto found = shortcuts_.constFind(name); found != shortcuts_.constEnd())
        return *found;
    if (name == floatingChatShortcutName)
        return KeyShortcut::altSpace();
    return std::nullopt;
}

void FakeGlobalShortcuts::setShortcut(const QString& name, const std::optional<KeyShortcut>& shortcut)
{
    ++setCount_;
    shortcuts_.insert(name, shortcut);
    Q_EMIT shortcutChanged(name);
}

void FakeGlobalShortcuts::onKeyUp(const QString& name, std::function<void()> handler)
{
    handlers_[name].push_back(std::move(handler));
}

void FakeGlobalShortcuts::release(const QString& name)
{
    const auto handlers = handlers_.value(name);
    for (const auto& handler : handlers)
        handler();
}

void FakeGlobalShortcuts::setGrabRefused(const QString& name, bool refused)
{
    refused_.insert(name, refused);
    Q_EMIT grabRefusedChanged(name);
}

int FakeGlobalShortcuts::handlerCount(const QString& name) const
{
    return int(handlers_.value(name).size());
}

} // namespace vx
