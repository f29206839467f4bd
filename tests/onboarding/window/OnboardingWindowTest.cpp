// The onboarding window: its identity and size, the step shown with the progress, and a new
// walkthrough whenever readiness changes.
#include "tests/ui/style/DarkPaletteExpectations.h"
#include "context/access/AccessibilityManager.h"
#include "core/preferences/InMemoryPreferences.h"
#include "onboarding/kit/OnboardingKit.h"
#include "onboarding/steps/AccessibilityStep.h"
#include "onboarding/steps/CompleteStep.h"
#include "onboarding/steps/WelcomeStep.h"
#include "onboarding/window/OnboardingWindow.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "tests/onboarding/support/OnboardingTestSupport.h"
#include "ui/shortcut/FakeShortcutRegistry.h"
#include "ui/style/Styles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

using namespace vx;
using namespace vx::test;
using Step = OnboardingRouter::StepID;

TEST(OnboardingWindow, ShowsTheWalkthroughAndStartsAgainWhenReadinessChanges)
{
    SignInFixture signIn;
    signIn.storeSignedIn();
    signIn.start();
    FakeAccessibility accessibility;
    accessibility.setTrusted(true);
    VirtualScheduler scheduler;
    AccessibilityManager manager(accessibility, scheduler);
    InMemoryPreferences preferences;
    TestReadinessGate gate(preferences, &signIn.auth(), &manager);
    FakeShortcutRegistry shortcuts;
    RecordingAlerts alerts;

    QPointer<OnboardingWindow> window =
        new OnboardingWindow({gate, signIn.auth(), manager, accessibility, shortcuts, alerts, scheduler, {}});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->objectName(), QStringLiteral("onboarding"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vextaro \u2013 Onboarding"));
    EXPECT_EQ(window->minimumSize(), QSize(900, 800));
    EXPECT_EQ(window->maximumSize(), QSize(900, 800));

    OnboardingRootView* root = window->rootView();
    EXPECT_TRUE(qobject_cast<WelcomeStep*>(root->stepView()));
    EXPECT_DOUBLE_EQ(root->progressBar()->progress(), 0.0);
    EXPECT_EQ(root->progressBar()->geometry(), QRect(0, 796, 900, 4));

    root->router().goToNextStep();
    QCoreApplication::processEvents();
    EXPECT_TRUE(qobject_cast<AccessibilityStep*>(root->stepView()));
    EXPECT_DOUBLE_EQ(root->progressBar()->progress(), 0.5);
    root->router().goToNextStep();
    QCoreApplication::processEvents();
    EXPECT_TRUE(qobject_cast<CompleteStep*>(root->stepView()));
    EXPECT_DOUBLE_EQ(root->progressBar()->progress(), 1.0);

    // Readiness turns true: a new walkthrough at the first step.
    shortcuts.release(floatingChatShortcutName);
    ASSERT_TRUE(gate.isReady());
    EXPECT_NE(window->rootView(), root);
    EXPECT_EQ(window->rootView()->router().currentStep(), Step::welcome);

    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
}

// The onboarding window wears the chat window's one dark palette, whatever the application's.
TEST(OnboardingWindow, WearsTheOneDarkPalette)
{
    SignInFixture signIn;
    signIn.start();
    FakeAccessibility accessibility;
    VirtualScheduler scheduler;
    AccessibilityManager manager(accessibility, scheduler);
    InMemoryPreferences preferences;
    TestReadinessGate gate(preferences, &signIn.auth(), &manager);
    FakeShortcutRegistry shortcuts;
    RecordingAlerts alerts;
    const test::LightApplicationPalette lightDesktop;

    OnboardingWindow window({gate, signIn.auth(), manager, accessibility, shortcuts, alerts, scheduler, {}});
    test::expectTheOneDarkPalette(window);
}

// Without a mouse, or with a screen reader: each step's call to action has the keyboard when
// the step appears, and Return presses it.
TEST(OnboardingWindow, ReturnPressesEachStepsCallToAction)
{
    SignInFixture signIn;
    signIn.storeSignedIn();
    signIn.start();
    FakeAccessibility accessibility;
    accessibility.setTrusted(true);
    VirtualScheduler scheduler;
    AccessibilityManager manager(accessibility, scheduler);
    InMemoryPreferences preferences;
    TestReadinessGate gate(preferences, &signIn.auth(), &manager);
    FakeShortcutRegistry shortcuts;
    RecordingAlerts alerts;

    QPointer<OnboardingWindow> window =
        new OnboardingWindow({gate, signIn.auth(), manager, accessibility, shortcuts, alerts, scheduler, {}});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    OnboardingRootView* root = window->rootView();
    for (const Step next : {Step::accessibility, Step::complete}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<OnboardingPrimaryButton*>(window->focusWidget()); }, 2000))
            << "the step's primary button has the keyboard";
        QTest::keyClick(window->focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->router().currentStep() == next; }, 2000));
    }
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
}
