// The UI monitor reading a GTK 3 application that is not ours (gtk3-widget-factory from
// gtk-3-examples) through the AT-SPI backend, on its own actors, in real time.
#include "context/access/ElementHelpers.h"
#include "context/monitor/UIMonitor.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Log.h"
#include "core/runtime/Scheduler.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/FakeWorkspace.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/desktop-apps/DesktopApplication.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QEventLoop>

#include <atomic>

using namespace vx;

namespace {

class UIMonitorGtkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::setSink([this](const QString& line) {
            if (line.contains(QStringLiteral("monitoring changes for ")))
                observing = true;
        });
        ASSERT_TRUE(factory.isRunning()) << "gtk3-widget-factory (package gtk-3-examples) is needed";
        const auto found = factory.waitForWindow(accessibility);
        ASSERT_TRUE(found);
        window = found->second;
        const auto running = QCoro::waitFor(accessibility.runningApplication(factory.processIdentifier()));
        ASSERT_TRUE(running && running->bundleIdentifier);
        applicationKey = *running->bundleIdentifier;
        monitor = std::make_unique<UIMonitor>(accessibility, workspace, Scheduler::system(), blacklist);
        workspace.setFrontmostApplication(*running);
        monitor->start();
        // The window's key as the monitor made it, once the monitor observes the application and
        // its walk of the window is over. The monitor is not idle then, nor later: a few of the
        // factory's widgets report new bounds at every frame for as long as it runs, and under
        // load their notifications keep the monitor busy.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const auto keys = monitor->currentKeys();
                if (!observing || !keys || keys->applicationKey != applicationKey)
                    return false;
                windowKey = keys->windowKey;
                const auto state = monitor->findWindow(windowKey);
                return state && state->first.traversed && !monitor->isTraversing();
            },
            30000));
    }

    void TearDown() override
    {
        if (monitor) {
            monitor->stop();
            test::waitUntil([&] { return monitor->isIdle(); }, 10000);
            monitor.reset();
            test::waitUntil([] { return false; }, 200);
        }
        log::setSink({});
    }

    // The elements a traversal visits: the window's showing tree.
    qsizetype visitedElements()
    {
        qsizetype count = 0;
        QList<a11y::Element> frontier{window};
        while (!frontier.isEmpty()) {
            const a11y::Element element = frontier.takeLast();
            ++count;
            const auto children = QCoro::waitFor(accessibility.copyAttributeValue(element, QStringLiteral("children")));
            for (const a11y::Value& item : children ? children->list().value_or(QList<a11y::Value>()) : QList<a11y::Value>())
                frontier.push_back(*item.element());
        }
        return count;
    }

    test::DesktopApplication factory{QStringLiteral("gtk3-widget-factory")};
    AtSpiAccessibility accessibility{WindowServer::shared(), 5000};
    FakeWorkspace workspace;
    InMemoryPreferences preferences;
    PrivacyModeStore blacklist{preferences};
    std::unique_ptr<UIMonitor> monitor;
    a11y::Element window;
    QString applicationKey;
    QString windowKey;
    std::atomic<bool> observing{false};
};

} // namespace

TEST_F(UIMonitorGtkTest, KeepsOnlyWhatIsOnScreenAndTheWindowsTitle)
{
    const auto state = monitor->findWindow(windowKey);
    ASSERT_TRUE(state);
    // The window has no accessible name; X11 has its title.
    EXPECT_EQ(state->first.window.title, QStringLiteral("gtk3-widget-factory"));
    ASSERT_GT(state->first.index.size(), 20);
    // Hidden stack pages and closed menus sit at INT_MIN: none of them is in the model.
    QStringList offScreen;
    for (const UIModel::Element& element : state->first.index) {
        if (element.frameInWindow && (element.frameInWindow->x < -100000 || element.frameInWindow->y < -100000))
            offScreen.push_back(element.properties.role.value_or(QStringLiteral("?")));
    }
    EXPECT_TRUE(offScreen.isEmpty()) << offScreen.size() << " of " << state->first.index.size() << " elements off screen";
    // Frames are relative to the window.
    const auto frame = state->first.window.frameInScreen;
    ASSERT_TRUE(frame);
    for (const UIModel::Element& element : state->first.index) {
        if (element.frameInWindow) {
            EXPECT_GE(element.frameInWindow->x, -1);
            EXPECT_LE(element.frameInWindow->x, frame->width);
        }
    }
}

TEST_F(UIMonitorGtkTest, ATraversalCostsAFewCallsPerElementNotOneRoundPerAttribute)
{
    const qsizetype visited = visitedElements();
    ASSERT_GT(visited, 50);
    // Only the walk calls the factory from here on: the running monitor would go on handling
    // its notifications, and now and then refresh a subtree, meanwhile. A stopped monitor
    // walks all the same and keeps nothing.
    monitor->stop();
    ASSERT_TRUE(test::waitUntil([&] { return monitor->isIdle(); }));
    const quint64 before = accessibility.callCount();
    QEventLoop loop;
    ASSERT_TRUE(monitor->startTraversalJob(applicationKey, windowKey, window, 100, 100000, [&loop](double) {
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    }));
    loop.exec();
    const quint64 calls = accessibility.callCount() - before;
    RecordProperty("calls", int(calls));
    RecordProperty("visited", int(visited));
    // Reading every attribute of every element one call at a time costs over twenty calls
    // per element; the tree's snapshot answers most of them at once.
    EXPECT_LE(double(calls), 4.0 * double(visited)) << calls << " calls for " << visited << " elements";
}
