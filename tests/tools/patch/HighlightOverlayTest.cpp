// The highlight overlay on a private display under a window manager: where its window lies,
// that input passes through it, and its lifetime in virtual time.

#include "platform/accessibility/FakeAccessibility.h"
#include "tests/fixtures/window-manager/WindowManager.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"
#include "ui/highlight/ElementHighlightOverlay.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>

using namespace vx;
using namespace std::chrono_literals;

namespace {

xcb_connection_t* overlayTestConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t overlayTestAtom(const char* name)
{
    xcb_connection_t* c = overlayTestConnection();
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

QList<xcb_atom_t> overlayTestAtoms(xcb_window_t window, const char* property)
{
    xcb_connection_t* c = overlayTestConnection();
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, overlayTestAtom(property), XCB_ATOM_ATOM, 0, 64), nullptr);
    QList<xcb_atom_t> atoms;
    if (reply) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        atoms = QList<xcb_atom_t>(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return atoms;
}

std::optional<quint32> overlayTestDesktop(xcb_window_t window)
{
    xcb_connection_t* c = overlayTestConnection();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, overlayTestAtom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<quint32> desktop;
    if (reply && xcb_get_property_value_length(reply) == 4)
        desktop = *static_cast<const quint32*>(xcb_get_property_value(reply));
    std::free(reply);
    return desktop;
}

// The window's rectangle on the screen, as the X server has it.
QRect overlayTestScreenRect(xcb_window_t window)
{
    xcb_connection_t* c = overlayTestConnection();
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, geometry->root, 0, 0), nullptr);
    const QRect rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return rect;
}

int overlayTestShapeRectangles(xcb_window_t window, xcb_shape_kind_t kind)
{
    xcb_connection_t* c = overlayTestConnection();
    xcb_shape_get_rectangles_reply_t* reply =
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, kind), nullptr);
    const int count = reply ? xcb_shape_get_rectangles_rectangles_length(reply) : -1;
    std::free(reply);
    return count;
}

class HighlightOverlayTest : public ::testing::Test {
protected:
    HighlightOverlayTest()
    {
        field = fake.addElement(
            7, {{u"position"_qs, a11y::Value(a11y::Point{130, 210})}, {u"size"_qs, a11y::Value(a11y::Size{240, 36})}});
        environment.accessibility = &fake;
        environment.scheduler = &scheduler;
        environment.elementReference = [this](const QString& key) -> std::optional<a11y::Element> {
            if (key == u"field")
                return field;
            if (key == u"moved")
                return moved;
            return std::nullopt;
        };
    }

    // The overlay's window once it is shown, or none.
    QWidget* shownWindow(ElementHighlightOverlay& overlay)
    {
        test::waitUntil([&] { return overlay.overlayWindow() && overlay.overlayWindow()->isVisible(); }, 2000);
        return overlay.overlayWindow();
    }

    FakeAccessibility fake;
    test::VirtualScheduler scheduler;
    ElementHighlightEnvironment environment;
    a11y::Element field;
    a11y::Element moved;
};

} // namespace

TEST(HighlightAnimationTest, DrawsInThenFades)
{
    struct Row {
        double elapsed;
        HighlightAnimationState state;
    };
    const Row rows[] = {
        {0, {0, 1, 0}}, {0.4, {1, 1, 1}}, {0.8, {1, 1, 1}}, {1.1, {1, 1, 1}}, {1.5, {1, 0, 0}}, {2.0, {1, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.elapsed);
        const HighlightAnimationState state = highlightAnimationAt(row.elapsed, 1.5);
        EXPECT_NEAR(state.lineProgress, row.state.lineProgress, 1e-9);
        EXPECT_NEAR(state.lineOpacity, row.state.lineOpacity, 1e-9);
        EXPECT_NEAR(state.glowOpacity, row.state.glowOpacity, 1e-9);
    }
    // Ease-out: past half way at half the time.
    EXPECT_GT(highlightAnimationAt(0.2, 1.5).lineProgress, 0.5);
    EXPECT_LT(highlightAnimationAt(1.3, 1.5).lineOpacity, 0.5);
}

TEST_F(HighlightOverlayTest, CoversTheElementAndLetsInputThrough)
{
    test::WindowManager manager;
    ASSERT_TRUE(manager.isReady());
    ElementHighlightOverlay overlay(environment);
    overlay.show(u"field"_qs, 1.5);
    QWidget* window = shownWindow(overlay);
    ASSERT_NE(window, nullptr);
    const auto id = xcb_window_t(window->winId());

    test::waitUntil([&] { return overlayTestScreenRect(id) == QRect(130, 210, 240, 36); }, 5000);
    EXPECT_EQ(overlayTestScreenRect(id), QRect(130, 210, 240, 36));
    EXPECT_EQ(overlayTestShapeRectangles(id, XCB_SHAPE_SK_INPUT), 0);
    // On every workspace (openbox records it as the desktop "all" rather than a state).
    const QList<xcb_atom_t> states = overlayTestAtoms(id, "_NET_WM_STATE");
    EXPECT_TRUE(overlayTestDesktop(id) == 0xFFFFFFFFu || states.contains(overlayTestAtom("_NET_WM_STATE_STICKY")));
    EXPECT_TRUE(states.contains(overlayTestAtom("_NET_WM_STATE_ABOVE")));
    EXPECT_FALSE(window->isActiveWindow());
    // Without a compositor only the ring of the outline is part of the window.
    EXPECT_GT(overlayTestShapeRectangles(id, XCB_SHAPE_SK_BOUNDING), 1);

    overlay.dismiss();
    EXPECT_EQ(overlay.overlayWindow(), nullptr);
}

TEST_F(HighlightOverlayTest, LastsItsDurationAndASecondHighlightReplacesTheFirst)
{
    moved = fake.addElement(
        7, {{u"position"_qs, a11y::Value(a11y::Point{20, 30})}, {u"size"_qs, a11y::Value(a11y::Size{50, 60})}});
    ElementHighlightOverlay overlay(environment);
    overlay.show(u"field"_qs, 1.5);
    QPointer<QWidget> first = shownWindow(overlay);
    ASSERT_TRUE(first);
    scheduler.advance(1000ms);
    EXPECT_EQ(overlay.overlayWindow(), first.data());

    overlay.show(u"moved"_qs, 1.5);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    QWidget* second = shownWindow(overlay);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->geometry(), QRect(20, 30, 50, 60));
    scheduler.advance(1000ms); // past the first one's end
    EXPECT_EQ(overlay.overlayWindow(), second);
    scheduler.advance(499ms);
    EXPECT_EQ(overlay.overlayWindow(), second);
    scheduler.advance(1ms);
    EXPECT_EQ(overlay.overlayWindow(), nullptr);
}

TEST_F(HighlightOverlayTest, AnUnknownElementOrFrameShowsNothing)
{
    ElementHighlightOverlay overlay(environment);
    overlay.show(u"field"_qs, 1.5);
    ASSERT_NE(shownWindow(overlay), nullptr);

    moved = fake.addElement(7, {{u"position"_qs, a11y::Value(a11y::Point{20, 30})}});
    for (const QString& key : {u"nothing"_qs, u"moved"_qs}) {
        SCOPED_TRACE(key.toStdString());
        testing::internal::CaptureStdout();
        overlay.show(key, 1.5);
        QCoreApplication::processEvents();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ElementHighlightOverlay] Could not get element frame\n");
        EXPECT_EQ(overlay.overlayWindow(), nullptr);
    }
}
