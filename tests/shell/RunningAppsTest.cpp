// Running applications for real: our fixture application's window on a private display, its
// process matched to a desktop entry by the accessibility layer's identity resolver, seen
// in `appsSeenRunning` while it runs and gone when it quits; with and without a window
// manager.
#include "core/preferences/InMemoryPreferences.h"
#include "core/stores/AppDirectoriesStore.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/linux/DesktopEntries.h"
#include "platform/filesystem/FakeWatchers.h"
#include "platform/x11/WindowServer.h"
#include "shell/apps/AppsDiscoveryService.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"
#include "tests/fixtures/window-manager/WindowManager.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vx;
using vx::test::waitUntil;

namespace {

constexpr char kId[] = "org.vextaro.tests.Fixture";

bool runs(const AppsDiscoveryService& service)
{
    for (const DesktopEntry& entry : service.appsSeenRunning())
        if (entry.id == QLatin1String(kId))
            return true;
    return false;
}

void seeTheFixtureComeAndGo()
{
    test::A11yFixture::installDesktopEntry(QLatin1String(kId), QStringLiteral("Fixture"));
    InMemoryPreferences preferences;
    AppDirectoriesStore store(preferences);
    QList<FakeDirectoryWatcher*> watchers;
    AppsDiscoveryService service({store, WindowServer::shared(), Accessibility::shared(),
                                  FakeDirectoryWatcher::factory(watchers), DesktopEntries::standardDataDirectories()});
    ASSERT_TRUE(waitUntil([&] { return !service.isRefreshing(); }, 30000));
    EXPECT_FALSE(runs(service));

    std::optional<test::A11yFixture> fixture;
    fixture.emplace();
    ASSERT_TRUE(fixture->isReady());
    ASSERT_TRUE(waitUntil([&] { return runs(service); })) << "the fixture's window was not seen";
    EXPECT_TRUE(service.allApps().contains(*service.appsSeenRunning().cbegin()));
    fixture.reset();
    EXPECT_TRUE(waitUntil([&] { return !runs(service); })) << "the fixture's quit was not seen";
}

} // namespace

TEST(RunningApps, AnApplicationIsSeenWhileItsWindowIsThereWithoutAWindowManager)
{
    seeTheFixtureComeAndGo();
}

TEST(RunningApps, AnApplicationIsSeenWhileItsWindowIsThereWithAWindowManager)
{
    test::WindowManager manager;
    ASSERT_TRUE(manager.isReady());
    seeTheFixtureComeAndGo();
}
