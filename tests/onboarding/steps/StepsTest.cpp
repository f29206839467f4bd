// The three steps against the real sign-in state (over the fake identity provider and a
// browser the test plays), the fake accessibility interface in virtual time and the fake
// shortcut service.
#include "context/access/AccessibilityManager.h"
#include "core/preferences/SettingsPreferences.h"
#include "onboarding/kit/OnboardingKit.h"
#include "onboarding/router/OnboardingRouter.h"
#include "onboarding/steps/AccessibilityStep.h"
#include "onboarding/steps/CompleteStep.h"
#include "onboarding/steps/WelcomeStep.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "signin/web/QueryValues.h"
#include "tests/onboarding/support/OnboardingTestSupport.h"
#include "ui/shortcut/FakeShortcutRegistry.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;
using Step = OnboardingRouter::StepId;

namespace {

QList<OnboardingRouter::Step> stepsOfWalkthrough()
{
    QList<OnboardingRouter::Step> steps;
    for (Step id : OnboardingRouter::allStepIds())
        steps.append({id});
    return steps;
}

// The visible button with this text, or null.
QAbstractButton* stepButton(QWidget* root, const QString& text)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->text() == text && button->isVisibleTo(root))
            return button;
    }
    return nullptr;
}

QLabel* stepLabel(QWidget* root, const QString& objectName)
{
    for (QLabel* label : root->findChildren<QLabel*>(objectName)) {
        if (label->isVisibleTo(root))
            return label;
    }
    return nullptr;
}

class OnboardingStepsTest : public ::testing::Test {
protected:
    void make(bool signedIn = false, const Json& claims = Json::object())
    {
        if (signedIn)
            signIn.storeSignedIn(claims);
        signIn.start();
        accessibilityManager = std::make_unique<AccessibilityManager>(accessibility, scheduler);
        gate = std::make_unique<TestReadinessGate>(preferences, &signIn.auth(), accessibilityManager.get());
        router = std::make_unique<OnboardingRouter>(stepsOfWalkthrough(), *gate);
        window.resize(900, 800);
        window.show();
    }
    OnboardingServices services()
    {
        return {*gate, signIn.auth(), *accessibilityManager, accessibility, shortcuts, alerts, scheduler, {}};
    }
    template <typename View>
    View* showStep()
    {
        auto* view = new View(*router, services(), &window);
        view->resize(900, 800);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    QTemporaryDir folder;
    SettingsPreferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    SignInFixture signIn;
    FakeAccessibility accessibility;
    VirtualScheduler scheduler;
    std::unique_ptr<AccessibilityManager> accessibilityManager;
    FakeShortcutRegistry shortcuts;
    RecordingAlerts alerts;
    std::unique_ptr<TestReadinessGate> gate;
    std::unique_ptr<OnboardingRouter> router;
    QWidget window;
};

} // namespace

TEST_F(OnboardingStepsTest, CreatingAnAccountAsksForTheSignUpFormAndMovesOn)
{
    make();
    auto* step = showStep<WelcomeStep>();
    ASSERT_TRUE(stepButton(step, QStringLiteral("Already have an account? Sign in")));
    ASSERT_TRUE(stepButton(step, QStringLiteral("Create an account")));
    EXPECT_FALSE(stepButton(step, QStringLiteral("Continue")));
    QTest::mouseClick(stepButton(step, QStringLiteral("Create an account")), Qt::LeftButton);
    ASSERT_TRUE(signIn.waitForBrowser());
    EXPECT_EQ(queryValues(signIn.pageURL()).value(QStringLiteral("screen_hint")), QStringLiteral("sign-up"));
    ASSERT_TRUE(signIn.followPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->currentStep() == Step::accessibility; }, 5000));
    EXPECT_TRUE(signIn.auth().isAuthenticated());
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(OnboardingStepsTest, ANewClickEndsTheWaitingSignInSilentlyAndACancelShowsNothing)
{
    make();
    auto* step = showStep<WelcomeStep>();
    QTest::mouseClick(stepButton(step, QStringLiteral("Already have an account? Sign in")), Qt::LeftButton);
    ASSERT_TRUE(signIn.waitForBrowser());
    const auto first = signIn.browser.latest();
    EXPECT_FALSE(queryValues(first->pageURL).contains(QStringLiteral("screen_hint")));

    // The first browser round trip is left open; a second click starts another.
    QTest::mouseClick(stepButton(step, QStringLiteral("Already have an account? Sign in")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn.browser.latest() != first && signIn.browser.isWaiting(); }, 5000));
    EXPECT_TRUE(first->cancelled);

    signIn.auth().cancelWebAuth();
    QTest::qWait(100);
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_EQ(router->currentStep(), Step::welcome);
    EXPECT_FALSE(signIn.auth().isAuthenticated());
}

TEST_F(OnboardingStepsTest, AFailedSignInShowsLoginFailedAndStays)
{
    make();
    signIn.provider.answerAuthenticate([](const Json&) {
        ScriptedResponse response;
        response.status = 400;
        response.headers = {{"Content-Type", "application/json"}};
        response.body = R"({"error":"invalid_grant","error_description":"The code has expired."})";
        return response;
    });
    auto* step = showStep<WelcomeStep>();
    QTest::mouseClick(stepButton(step, QStringLiteral("Create an account")), Qt::LeftButton);
    ASSERT_TRUE(signIn.waitForBrowser());
    ASSERT_TRUE(signIn.followPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.alerts.empty(); }, 5000));
    EXPECT_EQ(alerts.alerts[0].title, QStringLiteral("Login failed"));
    EXPECT_FALSE(alerts.alerts[0].description.isEmpty());
    EXPECT_EQ(router->currentStep(), Step::welcome);
}

TEST_F(OnboardingStepsTest, ASignedInUserSeesWhomAndContinues)
{
    const std::vector<std::pair<Json, QString>> cases = {
        {Json{{"user_display_name", "Ada <b>Lovelace</b>"}}, QStringLiteral("Signed in as Ada <b>Lovelace</b>")},
        {Json{{"user_display_name", nullptr}}, QStringLiteral("Signed in as (no name)")},
    };
    for (const auto& [claims, text] : cases) {
        SignInFixture local;
        local.storeSignedIn(claims);
        local.start();
        ASSERT_TRUE(local.auth().isAuthenticated());
        AccessibilityManager manager(accessibility, scheduler);
        TestReadinessGate localGate(preferences, &local.auth(), &manager);
        OnboardingRouter localRouter(stepsOfWalkthrough(), localGate);
        WelcomeStep step(localRouter, {localGate, local.auth(), manager, accessibility, shortcuts, alerts, scheduler, {}});
        step.show();
        QLabel* signedIn = stepLabel(&step, QStringLiteral("signedInAs"));
        ASSERT_TRUE(signedIn);
        EXPECT_EQ(signedIn->text(), text);
        EXPECT_EQ(signedIn->textFormat(), Qt::PlainText);
        EXPECT_FALSE(stepButton(&step, QStringLiteral("Create an account")));
        QTest::mouseClick(stepButton(&step, QStringLiteral("Continue")), Qt::LeftButton);
        EXPECT_EQ(localRouter.currentStep(), Step::accessibility);
    }
}

TEST_F(OnboardingStepsTest, TheAccessibilityStepFollowsTheTrustEveryTwoSeconds)
{
    make();
    router->goToNextStep();
    auto* step = showStep<AccessibilityStep>();
    EXPECT_FALSE(accessibilityManager->isGranted());
    ASSERT_TRUE(stepButton(step, QStringLiteral("Enable Accessibility Access")));
    ASSERT_TRUE(stepButton(step, QStringLiteral("Need Help?")));
    EXPECT_TRUE(step->findChild<QWidget*>(QStringLiteral("explanationCard")));

    accessibility.setTrusted(true);
    scheduler.advance(1999ms);
    EXPECT_FALSE(accessibilityManager->isGranted());
    scheduler.advance(1ms);
    EXPECT_TRUE(accessibilityManager->isGranted());
    QCoreApplication::processEvents();
    ASSERT_TRUE(stepButton(step, QStringLiteral("Continue")));
    EXPECT_FALSE(stepButton(step, QStringLiteral("Enable Accessibility Access")));

    // Withdrawn: the explanation comes back at the next tick.
    accessibility.setTrusted(false);
    scheduler.advance(2s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(stepButton(step, QStringLiteral("Enable Accessibility Access")));

    // The back button is there and goes back.
    QAbstractButton* back = stepButton(step, QStringLiteral("Back"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(router->currentStep(), Step::welcome);
}

TEST_F(OnboardingStepsTest, EnablingPromptsAndOnlyTheRecheckGrants)
{
    make();
    router->goToNextStep();
    auto* step = showStep<AccessibilityStep>();
    accessibility.setGrantOnPrompt(true);
    accessibility.resetCounters();
    QTest::mouseClick(stepButton(step, QStringLiteral("Enable Accessibility Access")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(accessibility.promptingTrustChecks(), 1);
    EXPECT_FALSE(accessibilityManager->isGranted());
    scheduler.advance(1s);
    EXPECT_TRUE(accessibilityManager->isGranted());
}

TEST_F(OnboardingStepsTest, OneRecheckTimerRunsWhileTheStepIsShownAndTheWindowPhaseRechecks)
{
    make();
    router->goToNextStep();
    auto* step = showStep<AccessibilityStep>();
    EXPECT_TRUE(step->isTimerRunning());
    accessibility.resetCounters();
    scheduler.advance(2s);
    EXPECT_EQ(accessibility.trustChecks(), 1);

    step->hide();
    EXPECT_FALSE(step->isTimerRunning());
    scheduler.advance(10s);
    EXPECT_EQ(accessibility.trustChecks(), 1);

    step->show();
    EXPECT_EQ(accessibility.trustChecks(), 2); // on coming on screen
    scheduler.advance(2s);
    EXPECT_EQ(accessibility.trustChecks(), 3);
    EXPECT_EQ(scheduler.pendingTimers(), 1u);

    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(&window, &activation);
    QEvent minimised(QEvent::WindowStateChange);
    QApplication::sendEvent(&window, &minimised);
    EXPECT_EQ(accessibility.trustChecks(), 5);
}

TEST_F(OnboardingStepsTest, TheHelpSheetListsTheStepsAndChecksAgain)
{
    make();
    router->goToNextStep();
    auto* step = showStep<AccessibilityStep>();
    QTest::mouseClick(stepButton(step, QStringLiteral("Need Help?")), Qt::LeftButton);
    OnboardingDetailSheet* sheet = step->instructions();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->findChildren<OnboardingNumberedItem*>().size(), 5);
    QStringList texts;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Click \"Enable Accessibility Access\" in Vextaro")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Return to Vextaro and click \"Check again\" (if needed)")));

    accessibility.setTrusted(true);
    QTest::mouseClick(stepButton(sheet, QStringLiteral("Check Again")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(accessibilityManager->isGranted());
    EXPECT_TRUE(stepButton(step, QStringLiteral("Continue")));

    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !step->instructions(); }, 2000));
}

TEST_F(OnboardingStepsTest, TheKeyCapsFollowTheShortcut)
{
    make();
    auto* step = showStep<CompleteStep>();
    EXPECT_EQ(step->keyCapTexts(), (QStringList{QStringLiteral("Alt"), QStringLiteral("Space")}));

    shortcuts.setShortcut(floatingChatShortcutName, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(step->keyCapTexts(),
              (QStringList{QStringLiteral(" "), QStringLiteral("Define a shortcut below"), QStringLiteral(" ")}));

    shortcuts.setShortcut(floatingChatShortcutName, KeyShortcut{0x6b, KeyShortcut::control | KeyShortcut::shift});
    QCoreApplication::processEvents();
    EXPECT_EQ(step->keyCapTexts(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("K")}));
}

TEST_F(OnboardingStepsTest, ReleasingTheShortcutCompletesTheWalkthroughOnce)
{
    make(true);
    accessibility.setTrusted(true);
    accessibilityManager->setIsGranted(true);
    ASSERT_FALSE(gate->isReady());
    QSignalSpy readiness(gate.get(), &ReadinessGate::isReadyChanged);

    auto* step = showStep<CompleteStep>();
    EXPECT_EQ(shortcuts.handlerCount(floatingChatShortcutName), 1);
    // A handler added while the key-up runs (the chat feature, once ready) waits for the next.
    shortcuts.onKeyUp(floatingChatShortcutName, [this] { shortcuts.onKeyUp(floatingChatShortcutName, [] {}); });
    shortcuts.release(floatingChatShortcutName);
    EXPECT_TRUE(preferences.boolean(QStringLiteral("walkthrough_completed")));
    ASSERT_EQ(readiness.count(), 1);
    EXPECT_TRUE(gate->isReady());

    // Shown again, and gone: the handlers stay and store nothing more.
    step->hide();
    step->show();
    EXPECT_EQ(shortcuts.handlerCount(floatingChatShortcutName), 4);
    delete step;
    router.reset();
    shortcuts.release(floatingChatShortcutName);
    EXPECT_EQ(readiness.count(), 1);
    EXPECT_EQ(gate->completedWrites(), 1);
}

TEST_F(OnboardingStepsTest, ARefusedShortcutIsSaidInOneLine)
{
    make();
    auto* step = showStep<CompleteStep>();
    EXPECT_FALSE(stepLabel(step, QStringLiteral("grabRefusedNote")));
    shortcuts.setGrabRefused(floatingChatShortcutName, true);
    QLabel* note = stepLabel(step, QStringLiteral("grabRefusedNote"));
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->text().isEmpty());
    shortcuts.setGrabRefused(floatingChatShortcutName, false);
    EXPECT_FALSE(stepLabel(step, QStringLiteral("grabRefusedNote")));
}
