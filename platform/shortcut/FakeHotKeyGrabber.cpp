#include "platform/shortcut/FakeHotKeyGrabber.h"

#include <algorithm>

namespace vx {

HotKeyGrabber::Id FakeHotKeyGrabber::grab(const KeyboardShortcut& shortcut, std::function<void()> onRelease)
{
    if (std::find(heldElsewhere_.begin(), heldElsewhere_.end(), shortcut) != heldElsewhere_.end())
        throw HotKeyError(QStringLiteral("%1 is already in use by another application.").arg(shortcut.toString()));
    const Id id = nextId_++;
    grabs_.emplace(id, Grab{shortcut, std::move(onRelease)});
    return id;
}

void FakeHotKeyGrabber::release(Id id)
{
    grabs_.erase(id);
}

void FakeHotKeyGrabber::pressAndRelease(const KeyboardShortcut& shortcut)
{
    std::vector<std::function<void()>> actions;
    for (const auto& [id, grab] : grabs_)
        if (grab.shortcut == shortcut)
            actions.push_back(grab.onRelease);
    for (const auto& action : actions)
        action();
}

std::vector<KeyboardShortcut> FakeHotKeyGrabber::grabbedShortcuts() const
{
    std::vector<KeyboardShortcut> shortcuts;
    for (const auto& [id, grab] : grabs_)
        shortcuts.push_back(grab.shortcut);
    return shortcuts;
}

} // namespace vx
