// The UI monitor and what is built on it, for real: the AT-SPI backend reading our fixture
// application on a private display with a window manager, the X11 workspace, the window
// server's pixels. The monitor runs as in the application: on its own actors, in real time.
#include "context/screen/OnScreenWindows.h"
#include "context/screen/ScreenCapture.h"
#include "context/selection/SelectionContext.h"
#include "context/monitor/UIMonitor.h"
#include "core/runtime/Scheduler.h"
#include "core/stores/PrivacyModeStore.h"
#include "context/access/ElementHelpers.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/accessibility/linux/X11Workspace.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Log.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"
#include "tests/fixtures/window-manager/WindowManager.h"
#include "tests/support/TaskResults.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <mutex>

using namespace vx;
using vx::test::A11yFixture;

namespace {

const QString kFixtureId = QStringLiteral("com.vextaro.tests.A11yFixture");

// These tests allow more time than the usual ten seconds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 15000)
{
    return test::waitUntil(done, timeoutMs);
}

// One backend and one workspace for the whole run, as in the application.
AtSpiAccessibility& accessibility()
{
    static auto* instance = new AtSpiAccessibility(WindowServer::shared(), 5000);
    return *instance;
}

X11Workspace& workspace()
{
    static auto* instance = new X11Workspace(WindowServer::shared(), accessibility());
    return *instance;
}

class UIMonitorAtSpiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::setSink([this](const QString& line) {
            std::lock_guard lock(linesMutex);
            lines.push_back(line);
        });
        A11yFixture::installDesktopEntry(kFixtureId, QStringLiteral("A11y Fixture"));
        workspace();
    }

    void TearDown() override
    {
        if (monitor) {
            monitor->stop();
            waitUntil([&] { return monitor->isIdle(); }, 10000);
            monitor.reset();
            // Let the timers the monitor cancelled be deleted.
            waitUntil([] { return false; }, 200);
        }
        log::setSink({});
    }

    // Starts the fixture (with its second window) and waits until the bus knows it.
    void startFixture()
    {
        fixture = std::make_unique<A11yFixture>();
        ASSERT_TRUE(fixture->isReady());
        ASSERT_TRUE(fixture->command(QStringLiteral("open-window Second Window")));
        ASSERT_EQ(fixture->output().size(), 1);
        secondId = fixture->output().first().split(' ').value(1).toUInt();
        ASSERT_TRUE(waitUntil(
            [&] { return bool(test::resultOf(accessibility().applicationElement(fixture->processIdentifier()))); }));
        prefix = base36(quint64(fixture->processIdentifier())) + u'-'
                 + base36(accessibility().processStartTime(fixture->processIdentifier())) + u'-';
    }

    // Waits until the window server reports the window as the active one.
    bool active(quint32 window) const
    {
        return waitUntil([&] { return WindowServer::shared().activeWindow() == window; });
    }

    // Waits until the monitor follows the fixture; the window manager and the toolkit may
    // report the activation a moment apart, so the monitor looks again now and then, as the
    // next activation would make it.
    bool followsFixture()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (waitUntil([&] { return monitor->currentKeys() && monitor->currentKeys()->applicationKey == kFixtureId; },
                          2000))
                return true;
            monitor->monitorFrontmostApplication();
        }
        return false;
    }

    void startMonitor()
    {
        monitor = std::make_unique<UIMonitor>(accessibility(), workspace(), Scheduler::system(), blacklist);
        monitor->start();
    }

    QString keyOf(quint32 window) const { return prefix + QString::number(window); }

    bool follows(quint32 window) const
    {
        const auto keys = monitor->currentKeys();
        return keys && keys->applicationKey == kFixtureId && keys->windowKey == keyOf(window);
    }

    // The stored value of the element of the window titled `title` (accessible name).
    std::optional<QString> storedValue(quint32 window, const QString& title) const
    {
        const auto found = monitor->findWindow(keyOf(window));
        if (!found)
            return std::nullopt;
        for (const UIModel::Element& element : found->first.index) {
            if (element.properties.title == title || element.properties.description == title)
                return element.properties.value;
        }
        return std::nullopt;
    }

    int count(const QString& text)
    {
        std::lock_guard lock(linesMutex);
        return int(std::count_if(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(text); }));
    }

    InMemoryPreferences preferences;
    PrivacyModeStore blacklist{preferences};
    std::unique_ptr<A11yFixture> fixture;
    std::unique_ptr<UIMonitor> monitor;
    quint32 secondId = 0;
    QString prefix;
    std::mutex linesMutex;
    QStringList lines;
};

} // namespace

TEST_F(UIMonitorAtSpiTest, FollowsFocusBetweenTwoWindowsAndKeepsThemCurrent)
{
    test::WindowManager manager;
    ASSERT_TRUE(manager.isReady());
    startFixture();
    ASSERT_TRUE(fixture->command(QStringLiteral("activate main")));
    const quint32 mainId = fixture->windowId();
    ASSERT_TRUE(active(mainId));
    startMonitor();
    // The toolkit may report the window it activated a moment late: when the monitor began
    // with the other one, the next activation brings it over.
    ASSERT_TRUE(followsFixture()) << [&] {
        std::lock_guard lock(linesMutex);
        return lines.join(u'\n').toStdString();
    }();
    if (!follows(mainId)) {
        ASSERT_TRUE(fixture->command(QStringLiteral("activate second")));
        ASSERT_TRUE(fixture->command(QStringLiteral("activate main")));
    }
    ASSERT_TRUE(waitUntil([&] { return follows(mainId) && storedValue(mainId, QString()).has_value(); }));
    ASSERT_TRUE(waitUntil(
        [&] { return monitor->findWindow(keyOf(mainId)) && monitor->findWindow(keyOf(mainId))->first.traversed; }));
    const auto mainState = monitor->findWindow(keyOf(mainId))->first;
    EXPECT_EQ(mainState.window.title, QStringLiteral("Fixture Window"));
    EXPECT_EQ(mainState.id, mainId);
    EXPECT_EQ(monitor->findWindow(keyOf(mainId))->second.application.name, QStringLiteral("A11y Fixture"));
    bool sawField = false;
    for (const UIModel::Element& element : mainState.index)
        sawField = sawField || element.properties.value == QStringLiteral("hello world hello");
    EXPECT_TRUE(sawField);

    // The second window comes to the front: the monitor follows it through the window change
    // (once it observes the application).
    ASSERT_TRUE(waitUntil([&] { return monitor->isIdle() && count(QStringLiteral("monitoring changes for")) > 0; }));
    ASSERT_TRUE(fixture->command(QStringLiteral("activate second")));
    ASSERT_TRUE(waitUntil([&] { return follows(secondId); })) << count(QStringLiteral("new window detected"));
    auto traversed = [&](quint32 window) {
        const auto found = monitor->findWindow(keyOf(window));
        return found && found->first.traversed && !monitor->isTraversing();
    };
    ASSERT_TRUE(waitUntil([&] { return traversed(secondId); }));
    EXPECT_EQ(monitor->findWindow(keyOf(secondId))->first.window.title, QStringLiteral("Second Window"));

    // And back; an edit in the front window reaches the model a moment later.
    ASSERT_TRUE(fixture->command(QStringLiteral("activate main")));
    ASSERT_TRUE(waitUntil([&] { return follows(mainId); }));
    // Its state is made anew (another window was followed) and traversed a third time.
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("ms - ui traversal")) >= 3 && traversed(mainId); }));
    ASSERT_TRUE(fixture->command(QStringLiteral("settext edit changed by the test")));
    EXPECT_TRUE(waitUntil([&] {
        const auto found = monitor->findWindow(keyOf(mainId));
        if (!found)
            return false;
        for (const UIModel::Element& element : found->first.index)
            if (element.properties.value == QStringLiteral("changed by the test"))
                return true;
        return false;
    }));

    // The window list and contents show both windows on the one display.
    OnScreenWindows windows(*monitor, WindowServer::shared(), blacklist);
    const auto displays = windows.collectOnScreenWindows(true);
    ASSERT_EQ(displays.size(), 1u);
    QStringList titles;
    for (const WindowSnapshot& snapshot : displays.begin()->second)
        titles.push_back(snapshot.title.value_or(QString()));
    EXPECT_TRUE(titles.contains(QStringLiteral("Fixture Window")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Second Window")));
    const QString xml =
        xml::Element(QStringLiteral("screens"), {}, OnScreenWindows::screenNodes(displays)).prettyXmlString();
    // Contents come from the windows' roots, which a refresh leaves as the last full traversal
    // made them.
    EXPECT_TRUE(xml.contains(QStringLiteral("value=\"hello world hello\""))) << xml.toStdString() << [&] {
        std::lock_guard lock(linesMutex);
        const auto state = monitor->findWindow(keyOf(mainId))->first;
        return lines.join(u'\n').toStdString() + "\nroots " + state.roots.keys().join(u',').toStdString() + " index "
               + std::to_string(state.index.size()) + " traversed " + std::to_string(state.traversed);
    }();
    EXPECT_TRUE(xml.contains(QStringLiteral("<window id=\"") + keyOf(mainId)));
    EXPECT_TRUE(xml.contains(QStringLiteral("appName=\"A11y Fixture\"")));
}

TEST_F(UIMonitorAtSpiTest, CapturesTheSelectionAndTheFixturesPixels)
{
    test::WindowManager manager;
    ASSERT_TRUE(manager.isReady());
    startFixture();
    ASSERT_TRUE(fixture->command(QStringLiteral("activate main")));
    ASSERT_TRUE(fixture->command(QStringLiteral("select edit 6 5")));
    std::optional<SelectionContext> context;
    ASSERT_TRUE(waitUntil([&] {
        context = test::resultOf(captureSelectionContext(accessibility(), blacklist));
        return context.has_value();
    }));
    EXPECT_EQ(context->data.selection,
              UIModel::ElementSelection(UIModel::ElementRangeSelection{QStringLiteral("hello world hello"), 6, 5}));
    EXPECT_EQ(context->preview, QStringLiteral("hello world hello"));
    ASSERT_TRUE(context->data.application);
    EXPECT_EQ(context->data.application->key, kFixtureId);
    ASSERT_TRUE(context->data.window);
    EXPECT_EQ(context->data.window->key, keyOf(fixture->windowId()));

    // The canvas comes to the front; the monitor learns its window, and its capture shows
    // the colour the fixture painted.
    ASSERT_TRUE(fixture->command(QStringLiteral("open-canvas #3366cc Canvas")));
    const quint32 canvasId = fixture->output().first().split(' ').value(1).toUInt();
    startMonitor();
    ASSERT_TRUE(fixture->command(QStringLiteral("activate canvas")));
    ASSERT_TRUE(active(canvasId));
    ASSERT_TRUE(waitUntil([&] { return monitor->findWindow(keyOf(canvasId)).has_value(); }));
    const auto capture = test::resultOf(ScreenCapture::create(WindowServer::shared(), accessibility(), *monitor, blacklist));
    const auto results = test::resultOf(capture->captureWindows({keyOf(canvasId)}));
    ASSERT_EQ(results.size(), 1u);
    const QImage* image = results.begin()->second.image();
    ASSERT_TRUE(image) << results.begin()->second.error()->localizedDescription().toStdString();
    EXPECT_EQ(image->size(), QSize(160, 120));
    EXPECT_EQ(image->pixel(80, 60), qRgb(0x33, 0x66, 0xcc));
    EXPECT_EQ(image->pixel(2, 2), qRgb(0x33, 0x66, 0xcc));

    // The application's windows by bundle identifier carry the model's keys.
    const auto all = test::resultOf(capture->captureAppWindows(kFixtureId));
    EXPECT_TRUE(all.count(keyOf(canvasId)));
    EXPECT_TRUE(all.count(keyOf(fixture->windowId())));
}

TEST_F(UIMonitorAtSpiTest, ABlockedApplicationAppearsNowhere)
{
    test::WindowManager manager;
    ASSERT_TRUE(manager.isReady());
    startFixture();
    ASSERT_TRUE(fixture->command(QStringLiteral("open-canvas #3366cc Canvas")));
    const quint32 canvasId = fixture->output().first().split(' ').value(1).toUInt();
    ASSERT_TRUE(fixture->command(QStringLiteral("activate main")));
    ASSERT_TRUE(fixture->command(QStringLiteral("select edit 0 5")));
    ASSERT_TRUE(active(fixture->windowId()));
    startMonitor();
    // Whichever of its windows the toolkit reports as active: the monitor follows the fixture.
    ASSERT_TRUE(followsFixture());
    const auto capture = test::resultOf(ScreenCapture::create(WindowServer::shared(), accessibility(), *monitor, blacklist));

    blacklist.add(kFixtureId);
    // The monitor forgets it, and reads it no more when it is examined again.
    EXPECT_TRUE(monitor->globalState().isEmpty());
    EXPECT_FALSE(monitor->currentKeys());
    monitor->monitorFrontmostApplication();
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("skipping ignored app with bundle id: ") + kFixtureId) > 0; }));
    EXPECT_TRUE(monitor->globalState().isEmpty());

    // Not in the window list, no selection, no window or application capture.
    OnScreenWindows windows(*monitor, WindowServer::shared(), blacklist);
    EXPECT_EQ(xml::Element(QStringLiteral("screens"), {}, OnScreenWindows::screenNodes(windows.collectOnScreenWindows(true)))
                  .xmlString(),
              QStringLiteral("<screens/>"));
    EXPECT_FALSE(test::resultOf(captureSelectionContext(accessibility(), blacklist)));
    const auto refused = test::errorAs<CaptureWindowError>(test::failureOf(capture->captureWindowWithId(canvasId)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->localizedDescription(), QStringLiteral("Window is from a blacklisted app (") + kFixtureId + u')');
    const auto app = test::errorAs<CaptureAppWindowsError>(test::failureOf(capture->captureAppWindows(kFixtureId)));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->localizedDescription(), QStringLiteral("App is blacklisted"));

    // The display's picture has its windows blacked out: where the canvas is, black.
    const QList<ClientWindow> clients = WindowServer::shared().clientWindows();
    QRect canvas;
    for (const ClientWindow& client : clients)
        if (client.id == canvasId)
            canvas = client.geometry;
    ASSERT_FALSE(canvas.isNull());
    const auto displays = test::resultOf(capture->captureAllDisplays());
    ASSERT_EQ(displays.size(), 1u);
    const QImage* screen = displays.begin()->second.image();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->pixel(canvas.center()), qRgb(0, 0, 0));
}

TEST_F(UIMonitorAtSpiTest, FollowsTheFocusedWindowWithoutAWindowManager)
{
    startFixture();
    ASSERT_TRUE(fixture->command(QStringLiteral("activate main")));
    ASSERT_TRUE(waitUntil([&] { return WindowServer::shared().activeWindow() == fixture->windowId(); }));
    startMonitor();
    EXPECT_TRUE(waitUntil([&] { return follows(fixture->windowId()); })) << [&] {
        std::lock_guard lock(linesMutex);
        return lines.join(u'\n').toStdString();
    }();
    EXPECT_TRUE(waitUntil([&] { return storedValue(fixture->windowId(), QString()).has_value(); }));
}
