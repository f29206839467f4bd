#pragma once

#include "platform/shortcut/HotKeyGrabber.h"

#include <map>
#include <vector>

namespace vx {

// In-memory grabs. Keys marked as held by another application refuse to be grabbed.
class FakeHotKeyGrabber final : public HotKeyGrabber {
public:
    Id grab(const KeyboardShortcut& shortcut, std::function<void()> onRelease) override;
    void release(Id id) override;

    void holdElsewhere(const KeyboardShortcut& shortcut) { heldElsewhere_.push_back(shortcut); }
    // Releases the key as the user would: runs the actions grabbed for it.
    void pressAndRelease(const KeyboardShortcut& shortcut);
    std::vector<KeyboardShortcut> grabbedShortcuts() const;

private:
    struct Grab {
        KeyboardShortcut shortcut;
        std::function<void()> onRelease;
    };
    Id nextId_ = 1;
    std::map<Id, Grab> grabs_;
    std::vector<KeyboardShortcut> heldElsewhere_;
};

} // namespace vx
