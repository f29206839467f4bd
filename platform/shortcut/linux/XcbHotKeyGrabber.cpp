#include "platform/shortcut/linux/XcbHotKeyGrabber.h"

#include "core/runtime/Log.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <map>
#include <deque>

namespace vx {

namespace {

constexpr std::string_view grabberTypeName = "XcbHotKeyGrabber";

constexpr xcb_keysym_t keysymNumLock = 0xff7f;
constexpr xcb_keysym_t keysymScrollLock = 0xff14;

} // namespace

struct XcbHotKeyGrabber::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* symbols = nullptr;
    std::uint8_t xkbEventBase = 0;
    bool hasXkb = false;
    std::uint16_t numLock = 0;
    std::uint16_t scrollLock = 0;
    // Events read while looking ahead after a key release.
    std::deque<xcb_generic_event_t*> held;

    ~Connection()
    {
        for (auto* event : held)
            std::free(event);
        if (symbols)
            xcb_key_symbols_free(symbols);
        if (c)
            xcb_disconnect(c);
    }

    // The modifier bit of the first modifier that holds the key symbol.
    std::uint16_t maskOf(xcb_keysym_t keysym) const
    {
        std::uint16_t mask = 0;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        if (!codes)
            return 0;
        auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
        if (reply) {
            const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
            const int perModifier = reply->keycodes_per_modifier;
            for (int modifier = 0; modifier < 8 && !mask; ++modifier)
                for (int index = 0; index < perModifier && !mask; ++index)
                    for (const xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code)
                        if (map[modifier * perModifier + index] == *code)
                            mask = std::uint16_t(1u << modifier);
            std::free(reply);
        }
        std::free(codes);
        return mask;
    }

    void readLocks()
    {
        numLock = maskOf(keysymNumLock);
        scrollLock = maskOf(keysymScrollLock);
    }

    // Every combination of the lock modifiers, the plain state first.
    std::vector<std::uint16_t> lockVariants() const
    {
        std::vector<std::uint16_t> locks{0};
        for (std::uint16_t lock : {std::uint16_t(XCB_MOD_MASK_LOCK), numLock, scrollLock}) {
            if (!lock)
                continue;
            const auto count = locks.size();
            for (std::size_t i = 0; i < count; ++i)
                locks.push_back(locks[i] | lock);
        }
        return locks;
    }
    std::uint16_t ignoredMask() const { return std::uint16_t(XCB_MOD_MASK_LOCK | numLock | scrollLock); }

    xcb_generic_event_t* nextEvent()
    {
        if (!held.empty()) {
            auto* event = held.front();
            held.pop_front();
            return event;
        }
        return xcb_poll_for_event(c);
    }
};

XcbHotKeyGrabber::XcbHotKeyGrabber() : connection_(std::make_unique<Connection>())
{
    auto& connection = *connection_;
    connection.c = xcb_connect(nullptr, nullptr);
    if (!connection.c || xcb_connection_has_error(connection.c))
        throw HotKeyError(QStringLiteral("No X11 display to register global shortcuts on."));
    connection.root = xcb_setup_roots_iterator(xcb_get_setup(connection.c)).data->root;
    connection.symbols = xcb_key_symbols_alloc(connection.c);

    // With detectable auto-repeat the server sends no release for a held key until it is let go.
    if (auto* reply = xcb_xkb_use_extension_reply(
            connection.c, xcb_xkb_use_extension(connection.c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr)) {
        connection.hasXkb = reply->supported;
        std::free(reply);
    }
    if (connection.hasXkb) {
        const auto* extension = xcb_get_extension_data(connection.c, &xcb_xkb_id);
        connection.xkbEventBase = extension ? extension->first_event : 0;
        std::free(xcb_xkb_per_client_flags_reply(
            connection.c,
            xcb_xkb_per_client_flags(connection.c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
        const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        xcb_xkb_select_events(connection.c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0xff, 0xff, nullptr);
    }
    connection.readLocks();
    xcb_flush(connection.c);

    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection.c), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &XcbHotKeyGrabber::readEvents);
}

XcbHotKeyGrabber::~XcbHotKeyGrabber()
{
    for (const auto& [id, grab] : grabs_)
        ungrabKeys(grab);
    xcb_flush(connection_->c);
}

void XcbHotKeyGrabber::grabKeys(Grab& grab)
{
    auto& connection = *connection_;
    grab.keycodes.clear();
    grab.modifiers = std::uint16_t(grab.shortcut.x11Modifiers());
    const auto keysym = grab.shortcut.x11Keysym();
    if (keysym) {
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(connection.symbols, *keysym)) {
            for (const xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code)
                grab.keycodes.push_back(*code);
            std::free(codes);
        }
    }
    if (grab.keycodes.empty())
        throw HotKeyError(QStringLiteral("The keyboard has no key for %1.").arg(grab.shortcut.toString()));

    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint8_t keycode : grab.keycodes)
        for (std::uint16_t locks : connection.lockVariants())
            cookies.push_back(xcb_grab_key_checked(connection.c, 1, connection.root, grab.modifiers | locks, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (const auto& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection.c, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        ungrabKeys(grab);
        xcb_flush(connection.c);
        throw HotKeyError(QStringLiteral("%1 is already in use by another application.").arg(grab.shortcut.toString()));
    }
}

void XcbHotKeyGrabber::ungrabKeys(const Grab& grab)
{
    auto& connection = *connection_;
    for (std::uint8_t keycode : grab.keycodes)
        for (std::uint16_t locks : connection.lockVariants())
            xcb_ungrab_key(connection.c, keycode, connection.root, grab.modifiers | locks);
}

HotKeyGrabber::Id XcbHotKeyGrabber::grab(const KeyboardShortcut& shortcut, std::function<void()> onRelease)
{
    Grab grab{shortcut, std::move(onRelease), {}, 0, false};
    grabKeys(grab);
    xcb_flush(connection_->c);
    readEventsLater();
    const Id id = nextId_++;
    grabs_.emplace(id, std::move(grab));
    return id;
}

void XcbHotKeyGrabber::release(Id id)
{
    auto found = grabs_.find(id);
    if (found == grabs_.end())
        return;
    ungrabKeys(found->second);
    xcb_flush(connection_->c);
    grabs_.erase(found);
}

void XcbHotKeyGrabber::mappingChanged()
{
    // The new grabs come first and only what the new map no longer needs is let go: grabbing
    // again what this client holds replaces the grab, so a key that kept its code stays held
    // throughout. A keyboard change arrives just before that keyboard's first key, which an
    // ungrab here would hand to the focused window.
    auto& connection = *connection_;
    const std::vector<std::uint16_t> oldLocks = connection.lockVariants();
    std::map<Id, std::vector<std::uint8_t>> oldKeycodes;
    for (const auto& [id, grab] : grabs_)
        oldKeycodes[id] = grab.keycodes;
    xcb_key_symbols_free(connection.symbols);
    connection.symbols = xcb_key_symbols_alloc(connection.c);
    connection.readLocks();
    const std::vector<std::uint16_t> newLocks = connection.lockVariants();
    for (auto& [id, grab] : grabs_) {
        try {
            grabKeys(grab);
        } catch (const HotKeyError& error) {
            grab.keycodes.clear();
            log::error(grabberTypeName, error.localizedDescription());
        }
        for (std::uint8_t keycode : oldKeycodes[id]) {
            const bool keptCode = std::find(grab.keycodes.begin(), grab.keycodes.end(), keycode) != grab.keycodes.end();
            for (std::uint16_t locks : oldLocks) {
                if (!keptCode || std::find(newLocks.begin(), newLocks.end(), locks) == newLocks.end())
                    xcb_ungrab_key(connection.c, keycode, connection.root, grab.modifiers | locks);
            }
        }
    }
    xcb_flush(connection.c);
}

void XcbHotKeyGrabber::readEventsLater()
{
    // Round trips on the connection read whatever events came meanwhile into xcb's queue,
    // where the socket notifier no longer sees them.
    QMetaObject::invokeMethod(this, &XcbHotKeyGrabber::readEvents, Qt::QueuedConnection);
}

void XcbHotKeyGrabber::readEvents()
{
    auto& connection = *connection_;
    std::vector<std::function<void()>> actions;
    // A keyboard change (any key from another device) comes just before that key's own
    // events; the remap's round trips read them into the queue, so read on after it.
    for (bool remap = true; remap;) {
        remap = false;
        while (xcb_generic_event_t* event = connection.nextEvent()) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
                bool repeat = false;
                if (type == XCB_KEY_RELEASE) {
                    // Without detectable auto-repeat a held key sends release/press pairs with one time.
                    if (xcb_generic_event_t* next = xcb_poll_for_event(connection.c)) {
                        const auto* following = reinterpret_cast<const xcb_key_press_event_t*>(next);
                        if ((next->response_type & 0x7f) == XCB_KEY_PRESS && following->detail == key->detail
                            && following->time == key->time) {
                            repeat = true;
                            std::free(next);
                        } else {
                            connection.held.push_back(next);
                        }
                    }
                }
                const std::uint16_t state = key->state & ~connection.ignoredMask() & 0xff;
                for (auto& [id, grab] : grabs_) {
                    const bool ours =
                        std::find(grab.keycodes.begin(), grab.keycodes.end(), key->detail) != grab.keycodes.end();
                    if (!ours)
                        continue;
                    if (type == XCB_KEY_PRESS && state == grab.modifiers)
                        grab.pressed = true;
                    if (type == XCB_KEY_RELEASE && !repeat && grab.pressed) {
                        grab.pressed = false;
                        actions.push_back(grab.onRelease);
                    }
                }
            } else if (type == XCB_MAPPING_NOTIFY) {
                remap = true;
            } else if (connection.hasXkb && type == connection.xkbEventBase) {
                remap = true;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection.c)) {
            // The display went away: its socket stays readable, so stop watching it.
            notifier_->setEnabled(false);
            log::error(grabberTypeName, QStringLiteral("Lost the connection to the X server; global shortcuts stop."));
            return;
        }
        if (remap)
            mappingChanged();
    }
    for (const auto& action : actions)
        action();
}

} // namespace vx
