#include "platform/x11/linux/XcbWindowServer.h"

#include "platform/x11/WindowServerError.h"

#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QSocketNotifier>

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace vx {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    auto reply =
        own(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

const xcb_screen_t* firstScreen(xcb_connection_t* connection)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = firstScreen(connection);
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

// An EWMH request about `window`, sent to the root window where the window manager listens.
void sendToWindowManager(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(c, 0, rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// The window ids of a property of type WINDOW; nothing when the property is absent.
std::optional<std::vector<xcb_window_t>> windowList(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    auto reply =
        own(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 16384), nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32)
        return std::nullopt;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return std::vector<xcb_window_t>(ids, ids + xcb_get_property_value_length(reply.get()) / 4);
}

// The mapped, ordinary children of the root window, bottom to top: the clients when no
// window manager lists them.
std::vector<xcb_window_t> mappedTopLevels(xcb_connection_t* c, xcb_window_t root)
{
    std::vector<xcb_window_t> windows;
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_window_attributes(c, children[i]));
    for (int i = 0; i < count; ++i) {
        auto attributes = own(xcb_get_window_attributes_reply(c, cookies[size_t(i)], nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect
            && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            windows.push_back(children[i]);
    }
    return windows;
}

// For each window, the child of the root window that holds it (itself when it is one).
// Windows that vanished map to nothing.
QHash<xcb_window_t, xcb_window_t> topLevelsOf(xcb_connection_t* c, xcb_window_t root,
                                              const std::vector<xcb_window_t>& windows)
{
    QHash<xcb_window_t, xcb_window_t> result;
    // Each round asks for the parent of every window not yet resolved, all at once.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> open; // (window, current ancestor)
    for (xcb_window_t window : windows)
        open.emplace_back(window, window);
    for (int depth = 0; depth < 16 && !open.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(open.size());
        for (const auto& [window, current] : open)
            cookies.push_back(xcb_query_tree(c, current));
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        for (size_t i = 0; i < open.size(); ++i) {
            auto tree = own(xcb_query_tree_reply(c, cookies[i], nullptr));
            if (!tree)
                continue;
            if (tree->parent == root || tree->parent == XCB_WINDOW_NONE)
                result.insert(open[i].first, open[i].second);
            else
                next.emplace_back(open[i].first, tree->parent);
        }
        open = std::move(next);
    }
    return result;
}

std::optional<qint32> owningProcess(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie)
{
    auto owner = own(xcb_res_query_client_ids_reply(c, cookie, nullptr));
    if (!owner)
        return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(owner.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
            && xcb_res_client_id_value_value_length(it.data) == 1)
            return qint32(*xcb_res_client_id_value_value(it.data));
    }
    return std::nullopt;
}

xcb_res_query_client_ids_cookie_t askOwner(xcb_connection_t* c, xcb_window_t window)
{
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(c, 1, &spec);
}

const xcb_visualtype_t* findVisual(xcb_connection_t* c, xcb_visualid_t id)
{
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == id)
                    return visuals.data;
            }
        }
    }
    return nullptr;
}

// One colour channel of a pixel, scaled to eight bits.
struct Channel {
    explicit Channel(quint32 mask) : mask(mask), shift(mask ? std::countr_zero(mask) : 0), bits(std::popcount(mask)) {}
    quint32 operator()(quint32 pixel) const
    {
        if (!bits)
            return 0;
        const quint32 value = (pixel & mask) >> shift;
        return bits >= 8 ? value >> (bits - 8) : value * 255 / ((1u << bits) - 1);
    }
    quint32 mask;
    int shift;
    int bits;
};

// Throws the failure of a request: what the X error (freed here) says, or `withoutError` when
// the request failed without one (the connection broke).
[[noreturn]] void throwRequestFailure(xcb_generic_error_t* error, const QString& withoutError)
{
    QString text = withoutError;
    if (error && error->error_code == XCB_MATCH)
        text = QStringLiteral("The window is not on screen");
    else if (error && (error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE))
        text = QStringLiteral("The window no longer exists");
    else if (error)
        text = QStringLiteral("The display refused to give the pixels (X error %1)").arg(int(error->error_code));
    std::free(error);
    throw WindowServerError(text);
}

// A Z-pixmap image as opaque 32-bit RGB.
QImage toImage(xcb_connection_t* c, const xcb_get_image_reply_t* reply, int width, int height, xcb_visualid_t fallbackVisual)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == reply->depth) {
            bitsPerPixel = formats.data->bits_per_pixel;
            scanlinePad = formats.data->scanline_pad;
        }
    }
    const xcb_visualtype_t* visual = findVisual(c, reply->visual ? reply->visual : fallbackVisual);
    if (!visual || (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) || scanlinePad == 0)
        throw WindowServerError(QStringLiteral("The display's pixel format is not supported"));
    const qsizetype stride = ((qsizetype(width) * bitsPerPixel + scanlinePad - 1) / scanlinePad) * scanlinePad / 8;
    const auto* data = xcb_get_image_data(reply);
    if (qsizetype(xcb_get_image_data_length(reply)) < stride * height)
        throw WindowServerError(QStringLiteral("The display sent fewer pixels than asked for"));

    QImage image(width, height, QImage::Format_RGB32);
    const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const int bytes = bitsPerPixel / 8;
    const Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
    const bool direct = lsbFirst && bitsPerPixel == 32 && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00
                        && visual->blue_mask == 0xff;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + stride * y;
        auto* out = reinterpret_cast<quint32*>(image.scanLine(y));
        if (direct) {
            std::memcpy(out, row, size_t(width) * 4);
            for (int x = 0; x < width; ++x)
                out[x] |= 0xff000000u;
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + qsizetype(x) * bytes;
            quint32 pixel = 0;
            for (int b = 0; b < bytes; ++b)
                pixel |= quint32(p[b]) << (lsbFirst ? 8 * b : 8 * (bytes - 1 - b));
            out[x] = 0xff000000u | (red(pixel) << 16) | (green(pixel) << 8) | blue(pixel);
        }
    }
    return image;
}

} // namespace

struct XcbWindowServer::Session {
    explicit Session(xcb_connection_t* opened) : connection(opened) {}
    ~Session() { xcb_disconnect(connection); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    xcb_connection_t* connection;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t clientListStacking = XCB_ATOM_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t wmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t typeDesktop = XCB_ATOM_NONE;
    xcb_atom_t typeDock = XCB_ATOM_NONE;
    xcb_atom_t wmIcon = XCB_ATOM_NONE;
    xcb_atom_t gtkApplicationId = XCB_ATOM_NONE;

    static std::shared_ptr<Session> open()
    {
        // A server may turn a connection away while it still closes the previous one of the
        // same slot (Xvfb does under quick reconnects): try a few times before giving up.
        xcb_connection_t* opened = xcb_connect(nullptr, nullptr);
        for (int attempt = 1; attempt < 5 && xcb_connection_has_error(opened); ++attempt) {
            xcb_disconnect(opened);
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * attempt));
            opened = xcb_connect(nullptr, nullptr);
        }
        if (xcb_connection_has_error(opened)) {
            xcb_disconnect(opened);
            return nullptr;
        }
        auto fresh = std::make_shared<Session>(opened);
        fresh->clientList = intern(opened, "_NET_CLIENT_LIST");
        fresh->clientListStacking = intern(opened, "_NET_CLIENT_LIST_STACKING");
        fresh->activeWindow = intern(opened, "_NET_ACTIVE_WINDOW");
        fresh->currentDesktop = intern(opened, "_NET_CURRENT_DESKTOP");
        fresh->supportingWmCheck = intern(opened, "_NET_SUPPORTING_WM_CHECK");
        fresh->wmName = intern(opened, "_NET_WM_NAME");
        fresh->utf8String = intern(opened, "UTF8_STRING");
        fresh->windowType = intern(opened, "_NET_WM_WINDOW_TYPE");
        fresh->typeDesktop = intern(opened, "_NET_WM_WINDOW_TYPE_DESKTOP");
        fresh->typeDock = intern(opened, "_NET_WM_WINDOW_TYPE_DOCK");
        fresh->wmIcon = intern(opened, "_NET_WM_ICON");
        fresh->gtkApplicationId = intern(opened, "_GTK_APPLICATION_ID");
        return fresh;
    }

    // Whether a window manager that follows EWMH runs.
    bool hasWindowManager(xcb_window_t root) const
    {
        const auto check = windowList(connection, root, supportingWmCheck);
        return check && !check->empty() && check->front() != XCB_WINDOW_NONE;
    }

    // The clients, bottom to top as far as the window manager tells.
    std::vector<xcb_window_t> clients(xcb_window_t root) const
    {
        // The lists a window manager left behind when it went are stale: only a running one's
        // count.
        if (hasWindowManager(root)) {
            if (auto stacking = windowList(connection, root, clientListStacking))
                return *stacking;
            if (auto listed = windowList(connection, root, clientList))
                return *listed;
        }
        return mappedTopLevels(connection, root);
    }
};

class XcbWindowServer::XcbWatch final : public QObject, public WindowServer::Watch {
public:
    XcbWatch(std::shared_ptr<Session> session, std::function<void(Change)> changed)
        : session_(std::move(session))
        , changed_(std::move(changed))
    {
        xcb_connection_t* c = session_->connection;
        root_ = rootWindow(c);
        const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &rootMask);
        // Without a window manager nobody announces the active window: watch the focus of
        // every top-level window instead.
        if (!session_->hasWindowManager(root_)) {
            auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root_), nullptr));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                    watchFocus(children[i]);
            }
        }
        // A round trip: the server has taken the selections in before the watch is handed out,
        // so no change made after that goes unseen.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
        drain();
    }

private:
    void watchFocus(xcb_window_t window)
    {
        const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(session_->connection, window, XCB_CW_EVENT_MASK, &mask);
    }

    void drain()
    {
        xcb_connection_t* c = session_->connection;
        if (xcb_connection_has_error(c)) {
            notifier_->setEnabled(false);
            return;
        }
        bool activeChanged = false;
        bool desktopChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            switch (event->response_type & ~0x80) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (property->window == root_ && property->atom == session_->activeWindow)
                    activeChanged = true;
                else if (property->window == root_ && property->atom == session_->currentDesktop)
                    desktopChanged = true;
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (mapped->event == root_ && !mapped->override_redirect && !session_->hasWindowManager(root_))
                    watchFocus(mapped->window);
                break;
            }
            case XCB_FOCUS_IN: {
                const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
                if (focus->mode != XCB_NOTIFY_MODE_GRAB && focus->mode != XCB_NOTIFY_MODE_UNGRAB)
                    activeChanged = true;
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        xcb_flush(c);
        if (activeChanged)
            changed_(Change::activeWindow);
        if (desktopChanged)
            changed_(Change::currentDesktop);
    }

    std::shared_ptr<Session> session_;
    std::function<void(Change)> changed_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    QSocketNotifier* notifier_ = nullptr;
};

// Follows the client list: the window manager's _NET_CLIENT_LIST when one runs, the mapped
// children of the root window otherwise.
class XcbWindowServer::XcbClientListWatch final : public QObject, public WindowServer::Watch {
public:
    XcbClientListWatch(std::shared_ptr<Session> session, std::function<void()> changed)
        : session_(std::move(session))
        , changed_(std::move(changed))
    {
        xcb_connection_t* c = session_->connection;
        root_ = rootWindow(c);
        const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &rootMask);
        // A round trip: the selection is in effect before the watch is handed out.
        managed_ = session_->hasWindowManager(root_);
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
        drain();
    }

private:
    void drain()
    {
        xcb_connection_t* c = session_->connection;
        if (xcb_connection_has_error(c)) {
            notifier_->setEnabled(false);
            return;
        }
        bool changed = false;
        for (;;) {
            bool managerChanged = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                switch (event->response_type & ~0x80) {
                case XCB_PROPERTY_NOTIFY: {
                    const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    if (property->window == root_ && property->atom == session_->supportingWmCheck)
                        managerChanged = true;
                    else if (property->window == root_ && property->atom == session_->clientList && managed_)
                        changed = true;
                    break;
                }
                case XCB_MAP_NOTIFY: {
                    const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (!managed_ && mapped->event == root_ && !mapped->override_redirect)
                        changed = true;
                    break;
                }
                case XCB_UNMAP_NOTIFY:
                case XCB_DESTROY_NOTIFY:
                case XCB_REPARENT_NOTIFY:
                    // Without a window manager a root child that goes away or is taken into
                    // another window leaves the list.
                    if (!managed_)
                        changed = true;
                    break;
                default:
                    break;
                }
                std::free(event);
            }
            if (!managerChanged)
                break;
            // A window manager came or went: the list changes hands. Asking is a round trip,
            // during which further events are read off the socket into xcb's queue, where the
            // socket notifier no longer sees them: poll again before waiting.
            managed_ = session_->hasWindowManager(root_);
            changed = true;
        }
        xcb_flush(c);
        if (changed)
            changed_();
    }

    std::shared_ptr<Session> session_;
    std::function<void()> changed_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    bool managed_ = false;
    QSocketNotifier* notifier_ = nullptr;
};

XcbWindowServer::XcbWindowServer() = default;
XcbWindowServer::~XcbWindowServer() = default;

std::shared_ptr<XcbWindowServer::Session> XcbWindowServer::session()
{
    std::lock_guard lock(mutex_);
    if (session_ && xcb_connection_has_error(session_->connection))
        session_.reset();
    if (!session_)
        session_ = Session::open();
    return session_;
}

QList<ClientWindow> XcbWindowServer::clientWindows()
{
    const std::shared_ptr<Session> held = session();
    if (!held)
        return {};
    xcb_connection_t* c = held->connection;
    const xcb_window_t root = rootWindow(c);
    const Session& atoms = *held;
    const std::vector<xcb_window_t> windows = held->clients(root);

    // Every question for every window goes out before the first answer is read.
    const bool hasRes = xcb_get_extension_data(c, &xcb_res_id)->present;
    struct Pending {
        xcb_get_property_cookie_t netName;
        xcb_get_property_cookie_t name;
        xcb_get_property_cookie_t type;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_res_query_client_ids_cookie_t owner;
        xcb_get_property_cookie_t applicationId;
        xcb_get_property_cookie_t windowClass;
    };
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (xcb_window_t window : windows) {
        Pending p{};
        p.netName = xcb_get_property(c, 0, window, atoms.wmName, atoms.utf8String, 0, 1024);
        p.name = xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024);
        p.type = xcb_get_property(c, 0, window, atoms.windowType, XCB_ATOM_ATOM, 0, 32);
        p.geometry = xcb_get_geometry(c, window);
        p.origin = xcb_translate_coordinates(c, window, root, 0, 0);
        p.attributes = xcb_get_window_attributes(c, window);
        p.applicationId = xcb_get_property(c, 0, window, atoms.gtkApplicationId, atoms.utf8String, 0, 256);
        p.windowClass = xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        if (hasRes)
            p.owner = askOwner(c, window);
        pending.push_back(p);
    }
    const QHash<xcb_window_t, xcb_window_t> topLevels = topLevelsOf(c, root, windows);
    std::vector<xcb_get_geometry_cookie_t> frameCookies;
    frameCookies.reserve(windows.size());
    for (xcb_window_t window : windows)
        frameCookies.push_back(xcb_get_geometry(c, topLevels.value(window, window)));

    QList<ClientWindow> result;
    result.reserve(qsizetype(windows.size()));
    for (size_t i = 0; i < windows.size(); ++i) {
        ClientWindow window;
        window.id = windows[i];
        auto netName = own(xcb_get_property_reply(c, pending[i].netName, nullptr));
        auto name = own(xcb_get_property_reply(c, pending[i].name, nullptr));
        if (netName && netName->format == 8 && xcb_get_property_value_length(netName.get()) > 0) {
            window.title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(netName.get())),
                                             xcb_get_property_value_length(netName.get()));
        } else if (name && name->format == 8) {
            window.title = QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(name.get())),
                                               xcb_get_property_value_length(name.get()));
        }
        if (auto type = own(xcb_get_property_reply(c, pending[i].type, nullptr)); type && type->format == 32) {
            const auto* atoms32 = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
            for (int k = 0; k < xcb_get_property_value_length(type.get()) / 4; ++k) {
                if (atoms32[k] == atoms.typeDesktop || atoms32[k] == atoms.typeDock)
                    window.isDesktopElement = true;
            }
        }
        auto geometry = own(xcb_get_geometry_reply(c, pending[i].geometry, nullptr));
        auto origin = own(xcb_translate_coordinates_reply(c, pending[i].origin, nullptr));
        if (geometry && origin)
            window.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        auto attributes = own(xcb_get_window_attributes_reply(c, pending[i].attributes, nullptr));
        window.isOnScreen = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (hasRes)
            window.processIdentifier = owningProcess(c, pending[i].owner).value_or(0);
        auto applicationId = own(xcb_get_property_reply(c, pending[i].applicationId, nullptr));
        if (applicationId && applicationId->format == 8)
            window.applicationId = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(applicationId.get())),
                                                     xcb_get_property_value_length(applicationId.get()));
        // WM_CLASS is two NUL-terminated strings: the instance, then the class.
        auto windowClass = own(xcb_get_property_reply(c, pending[i].windowClass, nullptr));
        if (windowClass && windowClass->format == 8) {
            const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(windowClass.get())),
                                   xcb_get_property_value_length(windowClass.get()));
            const QList<QByteArray> parts = bytes.split('\0');
            window.classInstance = QString::fromLatin1(parts.value(0));
            window.className = QString::fromLatin1(parts.value(1));
        }
        auto frame = own(xcb_get_geometry_reply(c, frameCookies[i], nullptr));
        window.frame = frame ? QRect(frame->x, frame->y, frame->width + 2 * frame->border_width,
                                     frame->height + 2 * frame->border_width)
                             : window.geometry;
        // A window that vanished between the list and the questions has no geometry.
        if (geometry)
            result.push_back(window);
    }
    return result;
}

QList<StackedWindow> XcbWindowServer::stackedWindows()
{
    const std::shared_ptr<Session> held = session();
    if (!held)
        return {};
    xcb_connection_t* c = held->connection;
    const xcb_window_t root = rootWindow(c);
    const std::vector<xcb_window_t> clients = held->clients(root);
    const QHash<xcb_window_t, xcb_window_t> topLevels = topLevelsOf(c, root, clients);
    QHash<xcb_window_t, xcb_window_t> clientOf; // top-level -> client
    for (auto it = topLevels.cbegin(); it != topLevels.cend(); ++it)
        clientOf.insert(it.value(), it.key());

    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const bool hasRes = xcb_get_extension_data(c, &xcb_res_id)->present;
    struct Pending {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_res_query_client_ids_cookie_t owner;
    };
    std::vector<Pending> pending;
    pending.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        pending[size_t(i)].attributes = xcb_get_window_attributes(c, children[i]);
        pending[size_t(i)].geometry = xcb_get_geometry(c, children[i]);
        if (hasRes)
            pending[size_t(i)].owner = askOwner(c, clientOf.value(children[i], children[i]));
    }
    QList<StackedWindow> result;
    for (int i = 0; i < count; ++i) {
        auto attributes = own(xcb_get_window_attributes_reply(c, pending[size_t(i)].attributes, nullptr));
        auto geometry = own(xcb_get_geometry_reply(c, pending[size_t(i)].geometry, nullptr));
        std::optional<qint32> owner;
        if (hasRes)
            owner = owningProcess(c, pending[size_t(i)].owner);
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        StackedWindow window;
        window.id = children[i];
        window.clientId = clientOf.value(children[i], 0);
        window.processIdentifier = owner.value_or(0);
        window.geometry = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                                geometry->height + 2 * geometry->border_width);
        result.push_back(window);
    }
    return result;
}

std::optional<quint32> XcbWindowServer::activeWindow()
{
    const std::shared_ptr<Session> held = session();
    if (!held)
        return std::nullopt;
    xcb_connection_t* c = held->connection;
    const xcb_window_t root = rootWindow(c);
    if (held->hasWindowManager(root)) {
        const auto active = windowList(c, root, held->activeWindow);
        if (!active || active->empty() || active->front() == XCB_WINDOW_NONE)
            return std::nullopt;
        return active->front();
    }
    // Without a window manager: the top-level window that holds the input focus.
    auto focus = own(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || focus->focus == XCB_INPUT_FOCUS_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || focus->focus == root)
        return std::nullopt;
    const auto topLevels = topLevelsOf(c, root, {focus->focus});
    if (!topLevels.contains(focus->focus))
        return std::nullopt;
    return topLevels.value(focus->focus);
}

QList<DisplayInfo> XcbWindowServer::displays()
{
    const std::shared_ptr<Session> held = session();
    if (!held)
        return {};
    xcb_connection_t* c = held->connection;
    const xcb_screen_t* screen = firstScreen(c);
    if (!screen)
        return {};
    QList<DisplayInfo> result;
    if (xcb_get_extension_data(c, &xcb_randr_id)->present) {
        auto version = own(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        if (version && (version->major_version > 1 || version->minor_version >= 5)) {
            auto monitors = own(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr));
            if (monitors) {
                for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                     xcb_randr_monitor_info_next(&it)) {
                    const xcb_randr_monitor_info_t* info = it.data;
                    DisplayInfo display;
                    display.id = xcb_randr_monitor_info_outputs_length(info) > 0 ? xcb_randr_monitor_info_outputs(info)[0]
                                                                                 : info->name;
                    display.bounds = QRect(info->x, info->y, info->width, info->height);
                    if (info->primary)
                        result.push_front(display);
                    else
                        result.push_back(display);
                }
            }
        }
    }
    // Without monitors the whole screen is the one display.
    if (result.isEmpty())
        result.push_back(DisplayInfo{screen->root, QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels)});
    return result;
}

bool XcbWindowServer::canCaptureScreen()
{
    const std::shared_ptr<Session> held = session();
    if (!held)
        return false;
    xcb_connection_t* c = held->connection;
    const xcb_window_t root = rootWindow(c);
    xcb_generic_error_t* error = nullptr;
    auto image = own(xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, 1, 1, ~0u), &error));
    std::free(error);
    return image != nullptr;
}

QImage XcbWindowServer::captureWindow(quint32 window)
{
    const std::shared_ptr<Session> held = session();
    if (!held)
        throw WindowServerError::unreachable();
    xcb_connection_t* c = held->connection;
    xcb_generic_error_t* error = nullptr;
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error));
    if (!geometry)
        throwRequestFailure(error, QStringLiteral("The window no longer exists"));
    auto attributes = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    auto image = own(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u), &error));
    if (!image)
        throwRequestFailure(error, WindowServerError::unreachable().localizedDescription());
    return toImage(c, image.get(), geometry->width, geometry->height, attributes ? attributes->visual : 0);
}

QImage XcbWindowServer::captureArea(const QRect& area)
{
    const std::shared_ptr<Session> held = session();
    if (!held)
        throw WindowServerError::unreachable();
    xcb_connection_t* c = held->connection;
    const xcb_screen_t* screen = firstScreen(c);
    const QRect visible = area.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (visible != area || area.isEmpty())
        throw WindowServerError(QStringLiteral("The area lies outside the screen"));
    xcb_generic_error_t* error = nullptr;
    auto image =
        own(xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(area.x()),
                                              int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                                &error));
    if (!image)
        throwRequestFailure(error, WindowServerError::unreachable().localizedDescription());
    return toImage(c, image.get(), area.width(), area.height(), screen->root_visual);
}

std::unique_ptr<WindowServer::Watch> XcbWindowServer::watch(std::function<void(Change)> changed)
{
    // A connection of its own: its events must not mix with the answers other threads wait for.
    std::shared_ptr<Session> connection = Session::open();
    if (!connection)
        return nullptr;
    return std::make_unique<XcbWatch>(std::move(connection), std::move(changed));
}

std::unique_ptr<WindowServer::Watch> XcbWindowServer::watchClientList(std::function<void()> changed)
{
    // A connection of its own, as for watch().
    std::shared_ptr<Session> connection = Session::open();
    if (!connection)
        return nullptr;
    return std::make_unique<XcbClientListWatch>(std::move(connection), std::move(changed));
}

QList<QImage> XcbWindowServer::windowIcons(quint32 window)
{
    const std::shared_ptr<Session> held = session();
    if (!held || held->wmIcon == XCB_ATOM_NONE)
        return {};
    xcb_connection_t* c = held->connection;
    // Another application's data: read at most 4 MiB and trust none of its sizes.
    constexpr uint32_t maxWords = 1u << 20;
    auto reply = own(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, held->wmIcon, XCB_ATOM_CARDINAL, 0, maxWords), nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32)
        return {};
    const auto* words = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const qint64 count = xcb_get_property_value_length(reply.get()) / 4;
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    QList<QImage> icons;
    qint64 at = 0;
    while (at + 2 <= count) {
        const qint64 width = words[at];
        const qint64 height = words[at + 1];
        at += 2;
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || width * height > count - at)
            break;
        if (limit <= 0 || width * height * 4 <= limit) {
            // Non-premultiplied ARGB, one word per pixel, as QImage's ARGB32.
            QImage image(int(width), int(height), QImage::Format_ARGB32);
            if (image.isNull())
                break;
            for (int y = 0; y < int(height); ++y)
                std::memcpy(image.scanLine(y), words + at + y * width, size_t(width) * 4);
            icons.push_back(std::move(image));
        }
        at += width * height;
    }
    return icons;
}

bool XcbWindowServer::isCompositing()
{
    const std::shared_ptr<Session> held = session();
    if (!held)
        return false;
    xcb_connection_t* c = held->connection;
    const xcb_atom_t selection = intern(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    auto owner = own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void XcbWindowServer::keepOnAllDesktops(quint32 window)
{
    const std::shared_ptr<Session> held = session();
    if (!held)
        return;
    xcb_connection_t* c = held->connection;
    const xcb_atom_t desktop = intern(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = intern(c, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {intern(c, "_NET_WM_STATE_STICKY"), intern(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 intern(c, "_NET_WM_STATE_SKIP_PAGER")};
    const uint32_t allDesktops = 0xFFFFFFFF;

    // For a window manager that takes the window later: the properties it reads then.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    std::vector<xcb_atom_t> states;
    auto current = own(xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (current && current->type == XCB_ATOM_ATOM && current->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(current.get()) / 4);
    }
    for (xcb_atom_t atom : wanted)
        if (std::find(states.begin(), states.end(), atom) == states.end())
            states.push_back(atom);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.data());

    // For one that manages it already: the requests of EWMH (source 1, a normal application).
    sendToWindowManager(c, window, desktop, {allDesktops, 1, 0, 0, 0});
    const uint32_t add = 1;
    sendToWindowManager(c, window, state, {add, wanted[0], wanted[1], 1, 0});
    sendToWindowManager(c, window, state, {add, wanted[2], 0, 1, 0});
    xcb_flush(c);
}

void XcbWindowServer::activateForUser(quint32 window)
{
    const std::shared_ptr<Session> held = session();
    if (!held)
        return;
    xcb_connection_t* c = held->connection;
    const uint32_t onUsersBehalf = 2;
    sendToWindowManager(c, window, held->activeWindow, {onUsersBehalf, XCB_CURRENT_TIME, 0, 0, 0});
    xcb_flush(c);
}

} // namespace vx
