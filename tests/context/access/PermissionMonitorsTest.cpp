#include "context/access/AccessibilityManager.h"
#include "context/access/ScreenCaptureAccess.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/x11/FakeWindowServer.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vx;

namespace {

using std::chrono::seconds;

class AccessibilityManagerTest : public ::testing::Test {
protected:
    FakeAccessibility accessibility;
    test::VirtualScheduler clock;
};

} // namespace

TEST_F(AccessibilityManagerTest, ATrustedProcessStartsGrantedAndNeverRetests)
{
    accessibility.setTrusted(true);
    AccessibilityManager manager(accessibility, clock);
    EXPECT_TRUE(manager.isGranted());
    EXPECT_EQ(accessibility.trustChecks(), 1);
    EXPECT_EQ(accessibility.promptingTrustChecks(), 0);

    manager.scheduleRechecks();
    clock.advance(seconds(61));
    EXPECT_EQ(accessibility.trustChecks(), 1);
}

TEST_F(AccessibilityManagerTest, IsLoadedOnceTheFirstAnswerArrivesWhateverItSays)
{
    for (const bool trusted : {false, true}) {
        accessibility.setTrusted(trusted);
        AccessibilityManager manager(accessibility, clock);
        EXPECT_TRUE(manager.isLoaded());
        EXPECT_EQ(manager.isGranted(), trusted);

        QSignalSpy loaded(&manager, &AccessibilityManager::isLoadedChanged);
        manager.scheduleRechecks();
        clock.advance(seconds(61));
        EXPECT_EQ(loaded.count(), 0); // only the first answer counts
    }
}

TEST_F(AccessibilityManagerTest, NoticesAGrantAtTheFirstRecheckAfterIt)
{
    AccessibilityManager manager(accessibility, clock);
    QSignalSpy changes(&manager, &AccessibilityManager::isGrantedChanged);
    EXPECT_FALSE(manager.isGranted());
    manager.scheduleRechecks();

    clock.advance(seconds(12));
    EXPECT_EQ(accessibility.trustChecks(), 1 + 3); // creation, then 1, 5 and 10 s
    accessibility.setTrusted(true);
    clock.advance(seconds(2));
    EXPECT_FALSE(manager.isGranted());
    clock.advance(seconds(1)); // 15 s
    EXPECT_TRUE(manager.isGranted());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(accessibility.trustChecks(), 5);

    clock.advance(seconds(60));
    EXPECT_EQ(accessibility.trustChecks(), 5);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(accessibility.promptingTrustChecks(), 0);
}

TEST_F(AccessibilityManagerTest, EightRechecksWhenNeverGranted)
{
    AccessibilityManager manager(accessibility, clock);
    QSignalSpy changes(&manager, &AccessibilityManager::isGrantedChanged);
    manager.scheduleRechecks();
    const int checksAt[] = {1, 5, 10, 15, 20, 30, 45, 60};
    int expected = 1;
    int elapsed = 0;
    for (int at : checksAt) {
        clock.advance(seconds(at - elapsed) - std::chrono::milliseconds(1));
        EXPECT_EQ(accessibility.trustChecks(), expected) << "just before " << at << " s";
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(accessibility.trustChecks(), ++expected) << "at " << at << " s";
        elapsed = at;
    }
    clock.advance(seconds(600));
    EXPECT_EQ(accessibility.trustChecks(), 9);
    EXPECT_FALSE(manager.isGranted());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(AccessibilityManagerTest, CallsAreNotMergedAndAGoneManagerIsLeftAlone)
{
    {
        AccessibilityManager manager(accessibility, clock);
        manager.scheduleRechecks();
        manager.scheduleRechecks();
        clock.advance(seconds(1));
        EXPECT_EQ(accessibility.trustChecks(), 3);
    }
    clock.advance(seconds(60));
    EXPECT_EQ(accessibility.trustChecks(), 3);
}

TEST_F(AccessibilityManagerTest, AssigningTheSameValueNotifiesNobody)
{
    AccessibilityManager manager(accessibility, clock);
    QSignalSpy changes(&manager, &AccessibilityManager::isGrantedChanged);
    manager.setIsGranted(false);
    EXPECT_EQ(changes.count(), 0);
    manager.setIsGranted(true);
    manager.setIsGranted(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(manager.property("isGranted").toBool());
}

TEST(ScreenCaptureAccess, KeepsTheAnswerOfItsCreation)
{
    FakeWindowServer server;
    server.setCanCaptureScreen(false);
    ScreenCaptureAccess access(server);
    EXPECT_FALSE(access.isGranted());
    server.setCanCaptureScreen(true);
    EXPECT_FALSE(access.isGranted());

    QSignalSpy changes(&access, &ScreenCaptureAccess::isGrantedChanged);
    access.setIsGranted(false);
    access.setIsGranted(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(ScreenCaptureAccess::privacySettingsURL().toString(),
              QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"));
}

TEST(ScreenCaptureAccess, AnXServerLetsTheScreenBeRead)
{
    // The test runs on its own Xvfb display.
    EXPECT_TRUE(ScreenCaptureAccess::shared().isGranted());
}
