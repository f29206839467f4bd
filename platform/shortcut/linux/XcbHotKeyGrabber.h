#pragma once

#include "platform/shortcut/HotKeyGrabber.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace vx {

// Global shortcuts on X11: a passive grab of the key on the root window for every NumLock,
// CapsLock and ScrollLock state, on a connection of its own read on the GUI thread. Key
// releases of auto-repeat are not reported (XKB's detectable auto-repeat, and a release
// followed at once by a press of the same key is skipped). The grabs are made again when the
// keyboard mapping changes.
class XcbHotKeyGrabber final : public QObject, public HotKeyGrabber {
    Q_OBJECT

public:
    // Connects to $DISPLAY. Throws HotKeyError without a display.
    XcbHotKeyGrabber();
    ~XcbHotKeyGrabber() override;

    Id grab(const KeyboardShortcut& shortcut, std::function<void()> onRelease) override;
    void release(Id id) override;

private:
    struct Connection;
    struct Grab {
        KeyboardShortcut shortcut;
        std::function<void()> onRelease;
        std::vector<std::uint8_t> keycodes;
        std::uint16_t modifiers = 0;
        bool pressed = false;
    };
    // Grabs every lock variant of the shortcut's keys; throws HotKeyError (grabbing nothing)
    // when one is refused.
    void grabKeys(Grab& grab);
    void ungrabKeys(const Grab& grab);
    void readEvents();
    void readEventsLater();
    void mappingChanged();

    std::unique_ptr<Connection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    Id nextId_ = 1;
    std::map<Id, Grab> grabs_;
};

} // namespace vx
