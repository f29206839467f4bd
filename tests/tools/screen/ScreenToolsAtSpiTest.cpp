// The window tools and the capture tool for real: our fixture application over AT-SPI on a
// private display with a window manager, the UI monitor running as in the application, and
// uploads to the loopback server.

#include "context/access/ElementHelpers.h"
#include "context/monitor/UIMonitor.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Scheduler.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/accessibility/linux/X11Workspace.h"
#include "platform/x11/WindowServer.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"
#include "tests/fixtures/window-manager/WindowManager.h"
#include "tests/support/TaskResults.h"
#include "tests/support/WaitUntil.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/screen/ScreenTools.h"

#include <gtest/gtest.h>

using namespace vx;
using vx::test::A11yFixture;
using vx::test::ScriptedResponse;
using ContentsInput = Components::Schemas::ToolGetOnScreenWindowContentsInput::InputPayload;
using CaptureInput = Components::Schemas::ToolCaptureScreenInput::InputPayload;

namespace {

const QString kToolsFixtureId = QStringLiteral("com.vextaro.tests.A11yFixture");

bool waitLong(const std::function<bool()>& done)
{
    return test::waitUntil(done, 15000);
}

AtSpiAccessibility& toolsAccessibility()
{
    static auto* instance = new AtSpiAccessibility(WindowServer::shared(), 5000);
    return *instance;
}

X11Workspace& toolsWorkspace()
{
    static auto* instance = new X11Workspace(WindowServer::shared(), toolsAccessibility());
    return *instance;
}

} // namespace

TEST(ScreenToolsAtSpiTest, WindowListContentsAndCaptureOfTheFixture)
{
    A11yFixture::installDesktopEntry(kToolsFixtureId, QStringLiteral("A11y Fixture"));
    toolsWorkspace();
    test::WindowManager manager;
    ASSERT_TRUE(manager.isReady());
    A11yFixture fixture;
    ASSERT_TRUE(fixture.isReady());
    ASSERT_TRUE(fixture.command(QStringLiteral("open-window Second Window")));
    const quint32 secondId = fixture.output().first().split(' ').value(1).toUInt();
    const quint32 mainId = fixture.windowId();
    ASSERT_TRUE(waitLong(
        [&] { return bool(test::resultOf(toolsAccessibility().applicationElement(fixture.processIdentifier()))); }));
    const QString prefix = base36(quint64(fixture.processIdentifier())) + u'-'
                           + base36(toolsAccessibility().processStartTime(fixture.processIdentifier())) + u'-';
    const auto keyOf = [&](quint32 window) { return prefix + QString::number(window); };

    InMemoryPreferences preferences;
    PrivacyModeStore blacklist(preferences);
    UIMonitor monitor(toolsAccessibility(), toolsWorkspace(), Scheduler::system(), blacklist);
    monitor.start();
    // The monitor reads each window once it has been in front.
    const auto traversed = [&](quint32 window) {
        const auto found = monitor.findWindow(keyOf(window));
        return found && found->first.traversed && !monitor.isTraversing();
    };
    for (int attempt = 0; attempt < 5 && !(traversed(mainId) && traversed(secondId)); ++attempt) {
        ASSERT_TRUE(fixture.command(QStringLiteral("activate second")));
        waitLong([&] { return traversed(secondId); });
        ASSERT_TRUE(fixture.command(QStringLiteral("activate main")));
        waitLong([&] { return traversed(mainId); });
        monitor.monitorFrontmostApplication();
    }
    ASSERT_TRUE(traversed(mainId) && traversed(secondId));

    const MonitorWindowSource source(monitor, WindowServer::shared(), blacklist);
    const auto list = test::resultOf(runGetOnScreenWindowList(source, Scheduler::system()));
    ASSERT_TRUE(list.isSuccess());
    const QString listed = list.output()->result;
    EXPECT_TRUE(listed.startsWith(QStringLiteral("<screens>"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("<window id=\"") + keyOf(mainId))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("<window id=\"") + keyOf(secondId))) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("hello world hello")));

    const auto contents = test::resultOf(
        runGetOnScreenWindowContents(ContentsInput{keyOf(mainId), std::nullopt}, source, blacklist, Scheduler::system()));
    ASSERT_TRUE(contents.isSuccess());
    EXPECT_TRUE(contents.output()->result.startsWith(QStringLiteral("<window id=\"") + keyOf(mainId)))
        << contents.output()->result.toStdString();
    EXPECT_TRUE(contents.output()->result.contains(QStringLiteral("hello world hello")));
    const auto unknown = test::resultOf(runGetOnScreenWindowContents(
        ContentsInput{QStringLiteral("no-such-key"), std::nullopt}, source, blacklist, Scheduler::system()));
    EXPECT_EQ(*unknown.failureText(), QStringLiteral("Could not find window with key no-such-key"));

    // Capture, refused and then granted.
    CaptureScreenRequestManager approvals(preferences, Scheduler::system());
    const ScreenCaptureEnvironment environment =
        ScreenCaptureEnvironment::over(WindowServer::shared(), toolsAccessibility(), monitor, blacklist);
    CaptureInput windows;
    windows.windowIds = std::vector<QString>{keyOf(mainId)};
    const std::size_t before = test::sharedRequestCount();
    QCoro::Task<ToolResult<CaptureScreenOutput>> refused =
        runCaptureScreen(windows, QStringLiteral("refused"), approvals, environment);
    approvals.deny(QStringLiteral("refused"));
    EXPECT_EQ(*test::resultOf(std::move(refused)).failureText(), QStringLiteral("Screenshot was denied by user."));
    EXPECT_EQ(test::sharedRequestCount(), before);

    test::sharedAPIServer().enqueue(ScriptedResponse::json(201, R"({"url":"https://files.example/main"})"));
    QCoro::Task<ToolResult<CaptureScreenOutput>> granted =
        runCaptureScreen(windows, QStringLiteral("granted"), approvals, environment);
    approvals.approve(QStringLiteral("granted"), CaptureScreenApprovalMode::once());
    const auto captured = test::resultOf(std::move(granted));
    ASSERT_TRUE(captured.isSuccess()) << captured.failureText()->toStdString();
    ASSERT_EQ(captured.output()->result.size(), 1u);
    ASSERT_TRUE(captured.output()->result[0].windowCaptured);
    EXPECT_EQ(captured.output()->result[0].windowCaptured->windowId, keyOf(mainId));
    const auto requests = test::sharedRequestsSince(before);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, QByteArray("/desktop/v1/upload/window_") + keyOf(mainId).toUtf8() + ".jpeg");

    // In Privacy Mode the window is not found, whatever was read before.
    blacklist.add(kToolsFixtureId);
    const auto blocked = test::resultOf(
        runGetOnScreenWindowContents(ContentsInput{keyOf(mainId), std::nullopt}, source, blacklist, Scheduler::system()));
    EXPECT_EQ(*blocked.failureText(), QStringLiteral("Could not find window with key ") + keyOf(mainId));

    monitor.stop();
    test::waitUntil([&] { return monitor.isIdle(); }, 10000);
}
