// The xcb window server against a private Xvfb: stacking, the active window with and
// without a window manager, displays, pixels, and the change notifications.
#include "platform/x11/WindowServerError.h"
#include "platform/x11/linux/XcbWindowServer.h"
#include "tests/fixtures/window-manager/WindowManager.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/X11Properties.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace vx;
using vx::test::waitUntil;

namespace {

// A client of the display that makes plain windows of one colour.
class Painter {
public:
    Painter() : connection_(xcb_connect(nullptr, nullptr))
    {
        // Xvfb turns quick reconnects away now and then.
        for (int attempt = 0; attempt < 5 && xcb_connection_has_error(connection_); ++attempt) {
            xcb_disconnect(connection_);
            QThread::msleep(5);
            connection_ = xcb_connect(nullptr, nullptr);
        }
        EXPECT_EQ(xcb_connection_has_error(connection_), 0) << "cannot connect to " << qgetenv("DISPLAY").constData();
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~Painter() { xcb_disconnect(connection_); }

    xcb_window_t window(QRect geometry, quint32 colour, bool map = true)
    {
        const xcb_window_t id = xcb_generate_id(connection_);
        const uint32_t values[] = {colour, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen_->root, int16_t(geometry.x()), int16_t(geometry.y()),
                          uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        // Where the window asked to be: a window manager places it there too.
        const uint32_t hints[18] = {1u | 4u, 0, 0, 0, 0};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                            hints);
        if (map)
            xcb_map_window(connection_, id);
        xcb_flush(connection_);
        return id;
    }
    void unmap(xcb_window_t id)
    {
        xcb_unmap_window(connection_, id);
        xcb_flush(connection_);
    }
    void raise(xcb_window_t id)
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(connection_);
    }
    void focus(xcb_window_t id)
    {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    void sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
    void destroy(xcb_window_t id)
    {
        xcb_destroy_window(connection_, id);
        xcb_flush(connection_);
    }
    void setCardinals(xcb_window_t id, const char* property, const std::vector<uint32_t>& words)
    {
        auto* atom = xcb_intern_atom_reply(connection_,
                                           xcb_intern_atom(connection_, 0, uint16_t(strlen(property)), property), nullptr);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, atom->atom, XCB_ATOM_CARDINAL, 32,
                            uint32_t(words.size()), words.data());
        free(atom);
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
};

const ClientWindow* find(const QList<ClientWindow>& windows, quint32 id)
{
    for (const ClientWindow& window : windows)
        if (window.id == id)
            return &window;
    return nullptr;
}

qsizetype position(const QList<StackedWindow>& windows, quint32 clientId)
{
    for (qsizetype i = 0; i < windows.size(); ++i)
        if (windows[i].clientId == clientId)
            return i;
    return -1;
}

} // namespace

TEST(XcbWindowServer, WindowsStackingAndPixelsOfABareDisplay)
{
    XcbWindowServer server;
    Painter painter;
    const xcb_window_t red = painter.window(QRect(10, 20, 100, 80), 0xff0000);
    const xcb_window_t green = painter.window(QRect(60, 50, 100, 80), 0x00ff00);
    const xcb_window_t hidden = painter.window(QRect(300, 300, 40, 40), 0x0000ff, false);
    painter.sync();

    const QList<ClientWindow> windows = server.clientWindows();
    ASSERT_TRUE(find(windows, red));
    EXPECT_EQ(find(windows, red)->geometry, QRect(10, 20, 100, 80));
    EXPECT_EQ(find(windows, red)->frame, QRect(10, 20, 100, 80));
    EXPECT_EQ(find(windows, red)->processIdentifier, qint32(QCoreApplication::applicationPid()));
    EXPECT_TRUE(find(windows, red)->isOnScreen);
    EXPECT_FALSE(find(windows, hidden)); // without a window manager only mapped windows are clients

    QList<StackedWindow> stacked = server.stackedWindows();
    ASSERT_GE(position(stacked, green), 0);
    EXPECT_LT(position(stacked, red), position(stacked, green));
    painter.raise(red);
    painter.sync();
    stacked = server.stackedWindows();
    EXPECT_GT(position(stacked, red), position(stacked, green));

    // The screen shows the red window over the green one now.
    const QImage area = server.captureArea(QRect(0, 0, 200, 200));
    EXPECT_EQ(area.pixel(70, 60), qRgb(255, 0, 0));
    EXPECT_EQ(area.pixel(150, 120), qRgb(0, 255, 0));
    const QImage window = server.captureWindow(green);
    EXPECT_EQ(window.size(), QSize(100, 80));
    EXPECT_EQ(window.pixel(99, 79), qRgb(0, 255, 0));

    // A window that is not on screen has no pixels to give.
    try {
        server.captureWindow(hidden);
        ADD_FAILURE() << "captured an unmapped window";
    } catch (const WindowServerError& error) {
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("The window is not on screen"));
    }
    EXPECT_THROW(server.captureArea(QRect(1200, 1000, 200, 200)), WindowServerError);
    EXPECT_TRUE(server.canCaptureScreen());

    const QList<DisplayInfo> displays = server.displays();
    ASSERT_EQ(displays.size(), 1);
    EXPECT_EQ(displays.first().bounds, QRect(0, 0, 1280, 1024));
    EXPECT_NE(displays.first().id, 0u);
}

TEST(XcbWindowServer, TheFocusedWindowIsActiveWithoutAWindowManager)
{
    XcbWindowServer server;
    Painter painter;
    const xcb_window_t first = painter.window(QRect(10, 10, 50, 50), 0xffffff);
    const xcb_window_t second = painter.window(QRect(100, 10, 50, 50), 0xffffff);
    painter.sync();
    int changes = 0;
    const auto watch = server.watch([&](WindowServer::Change change) {
        if (change == WindowServer::Change::activeWindow)
            ++changes;
    });
    ASSERT_TRUE(watch);
    painter.focus(first);
    ASSERT_TRUE(waitUntil([&] { return server.activeWindow() == first && changes > 0; }))
        << "active " << server.activeWindow().value_or(0) << " first " << first << " changes " << changes;
    const int before = changes;
    painter.focus(second);
    ASSERT_TRUE(waitUntil([&] { return server.activeWindow() == second && changes > before; }));
}

TEST(XcbWindowServer, AWindowManagerTellsTheActiveWindowAndFrames)
{
    test::WindowManager manager;
    ASSERT_TRUE(manager.isReady());
    XcbWindowServer server;
    Painter painter;
    int changes = 0;
    const auto watch = server.watch([&](WindowServer::Change change) {
        if (change == WindowServer::Change::activeWindow)
            ++changes;
    });
    const xcb_window_t window = painter.window(QRect(200, 200, 120, 90), 0x123456);
    ASSERT_TRUE(waitUntil([&] {
        const QList<ClientWindow> windows = server.clientWindows();
        const auto* client = find(windows, window);
        return client && client->isOnScreen;
    }));
    const QList<ClientWindow> windows = server.clientWindows();
    ASSERT_TRUE(find(windows, window));
    const ClientWindow client = *find(windows, window);
    // The window manager's frame holds the window with its decorations.
    EXPECT_TRUE(client.frame.contains(client.geometry)) << client.frame.x() << "," << client.frame.y();
    EXPECT_NE(client.frame, client.geometry);
    const QList<StackedWindow> stacked = server.stackedWindows();
    const qsizetype at = position(stacked, window);
    ASSERT_GE(at, 0);
    EXPECT_EQ(stacked[at].geometry, client.frame);
    EXPECT_NE(stacked[at].id, window);
    EXPECT_EQ(stacked[at].processIdentifier, qint32(QCoreApplication::applicationPid()));

    // Openbox activates a newly mapped window; the notification follows.
    ASSERT_TRUE(waitUntil([&] { return server.activeWindow() == window; }));
    EXPECT_TRUE(waitUntil([&] { return changes > 0; }));
}

TEST(XcbWindowServer, WindowIconsAreReadSizeBySizeAndMalformedDataIsCutOff)
{
    XcbWindowServer server;
    Painter painter;
    const xcb_window_t plain = painter.window(QRect(10, 10, 30, 30), 0xffffff);
    const xcb_window_t window = painter.window(QRect(50, 10, 30, 30), 0xffffff);
    // A 2x2 icon, a 3x1 icon, then a header that claims more pixels than follow.
    painter.setCardinals(window, "_NET_WM_ICON",
                         {2, 2, 0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff, 3, 1, 0x11223344, 0x55667788, 0x99aabbcc,
                          100, 100, 0xffffffff});
    painter.sync();

    EXPECT_TRUE(server.windowIcons(plain).isEmpty());
    const QList<QImage> icons = server.windowIcons(window);
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(icons[0].size(), QSize(2, 2));
    EXPECT_EQ(icons[0].pixel(0, 0), 0xffff0000u);
    EXPECT_EQ(icons[0].pixel(1, 1), 0x80ffffffu);
    EXPECT_EQ(icons[1].size(), QSize(3, 1));
    EXPECT_EQ(icons[1].pixel(2, 0), 0x99aabbccu);

    painter.setCardinals(window, "_NET_WM_ICON", {0, 5, 1, 2, 3});
    painter.sync();
    EXPECT_TRUE(server.windowIcons(window).isEmpty());
}

TEST(XcbWindowServer, TheClientListWatchSeesWindowsComeAndGoWithAndWithoutAWindowManager)
{
    XcbWindowServer server;
    Painter painter;
    int changes = 0;
    auto watch = server.watchClientList([&] { ++changes; });
    ASSERT_TRUE(watch);

    // Bare display: the root window's mapped children are the clients.
    const xcb_window_t first = painter.window(QRect(10, 10, 40, 40), 0xffffff);
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    int before = changes;
    painter.destroy(first);
    ASSERT_TRUE(waitUntil([&] { return changes > before; }));

    test::WindowManager manager;
    ASSERT_TRUE(manager.isReady());
    before = changes;
    const xcb_window_t second = painter.window(QRect(100, 100, 40, 40), 0xffffff);
    ASSERT_TRUE(waitUntil([&] { return changes > before && find(server.clientWindows(), second); }));
    before = changes;
    painter.destroy(second);
    ASSERT_TRUE(waitUntil([&] { return changes > before && !find(server.clientWindows(), second); }));
}

using vx::test::x11Atom;
using vx::test::x11HasAll;
using vx::test::x11Words;

TEST(XcbWindowServer, TheCompositingManagerIsTheOwnerOfItsSelection)
{
    XcbWindowServer server;
    EXPECT_FALSE(server.isCompositing());
    // This test stands in for a compositing manager by taking the selection.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, owner, x11Atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_TRUE(server.isCompositing());
    xcb_disconnect(c);
    EXPECT_TRUE(waitUntil([&] { return !server.isCompositing(); }));
}

TEST(XcbWindowServer, AWindowKeptOnAllDesktopsSaysSoBeforeAndAfterTheWindowManagerTakesIt)
{
    XcbWindowServer server;
    Painter painter;
    // Not yet mapped: the wishes are written on the window, keeping what it said already.
    const xcb_window_t early = painter.window(QRect(10, 10, 50, 50), 0x808080, false);
    painter.sync();
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const uint32_t above = x11Atom("_NET_WM_STATE_ABOVE");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, early, x11Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }
    server.keepOnAllDesktops(early);
    EXPECT_EQ(x11Words(early, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFF});
    EXPECT_TRUE(x11HasAll(x11Words(early, "_NET_WM_STATE"), {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                                                             "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}));

    // Managed by a window manager: it is asked, and answers in the same properties (openbox
    // says "sticky" by the desktop alone).
    test::WindowManager manager;
    ASSERT_TRUE(manager.isReady());
    const xcb_window_t managed = painter.window(QRect(100, 100, 80, 60), 0x404040);
    ASSERT_TRUE(waitUntil([&] { return server.activeWindow() == managed; }));
    server.keepOnAllDesktops(managed);
    EXPECT_TRUE(waitUntil([&] {
        return x11Words(managed, "_NET_WM_DESKTOP") == std::vector<uint32_t>{0xFFFFFFFF}
               && x11HasAll(x11Words(managed, "_NET_WM_STATE"), {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    }));
}
