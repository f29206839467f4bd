// The window registry under a real window manager: what the user does to a window through the
// desktop (minimising it) never makes the registry lose it.
#include "ui/windows/WindowRegistry.h"

#include "tests/fixtures/window-manager/WindowManager.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>

using namespace vx;

// Minimised, Settings or Onboarding is still the user's window: opening it again restores and
// raises that window rather than making a second one beside it.
TEST(WindowRegistry, AMinimisedWindowIsRestoredNotMadeAgain)
{
    test::WindowManager manager;
    ASSERT_TRUE(manager.isReady());
    for (const char* identifier : {WindowRegistry::settings, WindowRegistry::onboarding}) {
        SCOPED_TRACE(identifier);
        WindowRegistry registry;
        int made = 0;
        registry.registerWindow(QLatin1String(identifier), [&] {
            ++made;
            auto* window = new QLabel(QStringLiteral("Window"));
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->resize(320, 200);
            return window;
        });
        ASSERT_TRUE(registry.openWindow(QLatin1String(identifier)));
        const QPointer<QWidget> window = registry.window(QLatin1String(identifier));
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }));

        window->showMinimized();
        // The window manager has taken it off the screen.
        ASSERT_TRUE(test::waitUntil([&] { return window && !window->windowHandle()->isExposed(); }));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(window);
        EXPECT_EQ(registry.window(QLatin1String(identifier)), window.data());

        ASSERT_TRUE(registry.openWindow(QLatin1String(identifier)));
        EXPECT_EQ(made, 1);
        EXPECT_EQ(registry.window(QLatin1String(identifier)), window.data());
        ASSERT_TRUE(window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }));

        // Closed, it is gone; the next opening makes it anew.
        window->close();
        ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }));
        ASSERT_TRUE(registry.openWindow(QLatin1String(identifier)));
        EXPECT_EQ(made, 2);
        registry.destroyWindows();
    }
}
