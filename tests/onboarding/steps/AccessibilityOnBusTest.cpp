// The accessibility step against the desktop's accessibility bus: "Enable Accessibility
// Access" turns the bus on, and the re-check one second later shows the permission granted.
#include "context/access/AccessibilityManager.h"
#include "core/preferences/InMemoryPreferences.h"
#include "onboarding/router/OnboardingRouter.h"
#include "onboarding/steps/AccessibilityStep.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/x11/WindowServer.h"
#include "tests/onboarding/support/OnboardingTestSupport.h"
#include "tests/support/WaitUntil.h"
#include "ui/shortcut/FakeShortcutRegistry.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;

TEST(AccessibilityStepOnTheBus, EnablingTurnsTheBusOnAndTheRecheckGrants)
{
    AtSpiAccessibility accessibility{WindowServer::shared(), 5000};
    VirtualScheduler scheduler;
    AccessibilityManager manager(accessibility, scheduler);
    SignInFixture signIn;
    signIn.start();
    InMemoryPreferences preferences;
    TestReadinessGate gate(preferences, &signIn.auth(), &manager);
    FakeShortcutRegistry shortcuts;
    RecordingAlerts alerts;
    QList<OnboardingRouter::Step> steps;
    for (auto id : OnboardingRouter::allStepIds())
        steps.append({id});
    OnboardingRouter router(steps, gate);
    router.goToNextStep();

    AccessibilityStep step(router, {gate, signIn.auth(), manager, accessibility, shortcuts, alerts, scheduler, {}});
    step.show();
    // The first checks, without prompting, find the bus off (the bus answers in order).
    EXPECT_FALSE(manager.isGranted());

    QAbstractButton* enable = nullptr;
    for (QAbstractButton* button : step.findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("Enable Accessibility Access") && button->isVisibleTo(&step))
            enable = button;
    }
    ASSERT_TRUE(enable);
    enable->click();
    // The delayed re-checks are scheduled once the bus has answered.
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingTimers() > 1; }));
    EXPECT_FALSE(manager.isGranted());
    scheduler.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return manager.isGranted(); }));
}
