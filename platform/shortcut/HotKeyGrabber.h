#pragma once

#include "core/runtime/Error.h"
#include "platform/shortcut/KeyboardShortcut.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace vx {

// A shortcut that cannot be grabbed: another application holds the key, or the keyboard has
// no such key.
class HotKeyError : public Error {
public:
    using Error::Error;
};

// The system-wide key grab behind the named shortcuts. One implementation per window system;
// used on the GUI thread, where the actions run.
class HotKeyGrabber {
public:
    using Id = std::uint64_t;

    virtual ~HotKeyGrabber() = default;

    // Grabs the key for the whole session and runs `onRelease` each time it is released (the
    // fake releases of auto-repeat do not count). Throws HotKeyError when the grab is refused.
    virtual Id grab(const KeyboardShortcut& shortcut, std::function<void()> onRelease) = 0;
    // Ends a grab; unknown ids are ignored.
    virtual void release(Id id) = 0;
};

} // namespace vx
