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
using Step = OnboardingRouter::StepId;

namespace {

// What an onboarding window works with: a new user, or one signed in with accessibility on.
struct OnboardingParts {
    enum User { fresh, signedInAndTrusted };
    explicit OnboardingParts(User user) : user(user) {}
    OnboardingServices services() { return {gate, signIn.auth(), manager, accessibility, shortcuts, alerts, scheduler, {}}; }

    // In this order: the sign-in has started and the permission is set before the manager and
    // the gate first read them.
    const User user;
    SignInFixture signIn;
    const bool signInStarted = [this] {
        if (user == signedInAndTrusted)
            signIn.storeSignedIn();
        signIn.start();
        return true;
    }();
    FakeAccessibility accessibility;
    const bool trustSet = [this] {
        accessibility.setTrusted(user == signedInAndTrusted);
        return true;
    }();
    VirtualScheduler scheduler;
    AccessibilityManager manager{accessibility, scheduler};
    InMemoryPreferences preferences;
    TestReadinessGate gate{preferences, &signIn.auth(), &manager};
    FakeShortcutRegistry shortcuts;
    RecordingAlerts alerts;
};

} // namespace

TEST(OnboardingWindow, ShowsTheWalkthroughAndStartsAgainWhenReadinessChanges)
{
    OnboardingParts parts(OnboardingParts::signedInAndTrusted);
    TestReadinessGate& gate = parts.gate;
    FakeShortcutRegistry& shortcuts = parts.shortcuts;

    QPointer<OnboardingWindow> window = new OnboardingWindow(parts.services());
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
    OnboardingParts parts(OnboardingParts::fresh);
    const test::LightApplicationPalette lightDesktop;

    OnboardingWindow window(parts.services());
    test::expectTheOneDarkPalette(window);
}

// Without a mouse, or with a screen reader: each step's call to action has the keyboard when
// the step appears, and Return presses it.
TEST(OnboardingWindow, ReturnPressesEachStepsCallToAction)
{
    OnboardingParts parts(OnboardingParts::signedInAndTrusted);

    QPointer<OnboardingWindow> window = new OnboardingWindow(parts.services());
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
