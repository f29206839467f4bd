#include "platform/x11/linux/XcbWindowServer.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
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
    auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootWindow(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

struct XcbWindowServer::Session {
    explicit Session(xcb_connection_t* opened) : connection(opened) {}
    ~Session() { xcb_disconnect(connection); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    xcb_connection_t* connection;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t wmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
};

XcbWindowServer::XcbWindowServer() = default;
XcbWindowServer::~XcbWindowServer() = default;

std::shared_ptr<XcbWindowServer::Session> XcbWindowServer::session()
{
    std::lock_guard lock(mutex_);
    if (session_ && xcb_connection_has_error(session_->connection))
        session_.reset();
    if (!session_) {
        xcb_connection_t* opened = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(opened)) {
            xcb_disconnect(opened);
            return nullptr;
        }
        auto fresh = std::make_shared<Session>(opened);
        fresh->clientList = intern(opened, "_NET_CLIENT_LIST");
        fresh->wmName = intern(opened, "_NET_WM_NAME");
        fresh->utf8String = intern(opened, "UTF8_STRING");
        session_ = std::move(fresh);
    }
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

    // A window manager lists its clients; without one, the mapped top-level windows are the
    // clients.
    std::vector<xcb_window_t> windows;
    auto clientList = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atoms.clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (clientList && clientList->type == XCB_ATOM_WINDOW && clientList->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(clientList.get()));
        windows.assign(ids, ids + xcb_get_property_value_length(clientList.get()) / 4);
    } else {
        auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        cookies.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            cookies.push_back(xcb_get_window_attributes(c, children[i]));
        for (int i = 0; i < count; ++i) {
            auto attributes = own(xcb_get_window_attributes_reply(c, cookies[size_t(i)], nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && !attributes->override_redirect && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
                windows.push_back(children[i]);
        }
    }

    // Every question for every window goes out before the first answer is read.
    const bool hasRes = xcb_get_extension_data(c, &xcb_res_id)->present;
    struct Pending {
        xcb_get_property_cookie_t netName;
        xcb_get_property_cookie_t name;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_res_query_client_ids_cookie_t owner;
    };
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (xcb_window_t window : windows) {
        Pending p{};
        p.netName = xcb_get_property(c, 0, window, atoms.wmName, atoms.utf8String, 0, 1024);
        p.name = xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024);
        p.geometry = xcb_get_geometry(c, window);
        p.origin = xcb_translate_coordinates(c, window, root, 0, 0);
        if (hasRes) {
            xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            p.owner = xcb_res_query_client_ids(c, 1, &spec);
        }
        pending.push_back(p);
    }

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
        auto geometry = own(xcb_get_geometry_reply(c, pending[i].geometry, nullptr));
        auto origin = own(xcb_translate_coordinates_reply(c, pending[i].origin, nullptr));
        if (geometry && origin)
            window.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        if (hasRes) {
            auto owner = own(xcb_res_query_client_ids_reply(c, pending[i].owner, nullptr));
            if (owner) {
                for (auto it = xcb_res_query_client_ids_ids_iterator(owner.get()); it.rem;
                     xcb_res_client_id_value_next(&it)) {
                    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
                        && xcb_res_client_id_value_value_length(it.data) == 1)
                        window.processIdentifier = qint32(*xcb_res_client_id_value_value(it.data));
                }
            }
        }
        // A window that vanished between the list and the questions has no geometry.
        if (geometry)
            result.push_back(window);
    }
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
    auto image = own(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, 1, 1, ~0u), &error));
    std::free(error);
    return image != nullptr;
}

} // namespace vx
