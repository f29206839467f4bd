// The walkthrough's steps and history, and the one action that completes it.
#include "core/preferences/InMemoryPreferences.h"
#include "onboarding/router/OnboardingRouter.h"
#include "tests/onboarding/support/OnboardingTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vx;
using Step = OnboardingRouter::StepId;

namespace {

QList<OnboardingRouter::Step> routerSteps(const QList<Step>& ids)
{
    QList<OnboardingRouter::Step> steps;
    for (Step id : ids)
        steps.append({id});
    return steps;
}

struct RouterCase {
    const char* name;
    QList<Step> steps;
    // 'n' next, 'b' back.
    const char* moves;
    QList<Step> history;
    std::optional<Step> current;
    double progress;
    bool canGoBack;
    int notifications;
};

} // namespace

TEST(OnboardingRouter, MovesThroughItsStepsInOrder)
{
    const QList<Step> three = {Step::welcome, Step::accessibility, Step::complete};
    const std::vector<RouterCase> cases = {
        {"new", three, "", {Step::welcome}, Step::welcome, 0.0, false, 0},
        {"one forward", three, "n", {Step::welcome, Step::accessibility}, Step::accessibility, 0.5, true, 1},
        {"to the end", three, "nn", {Step::welcome, Step::accessibility, Step::complete}, Step::complete, 1.0, true, 2},
        {"never past the end",
         three,
         "nnn",
         {Step::welcome, Step::accessibility, Step::complete},
         Step::complete,
         1.0,
         true,
         2},
        {"forward and back", three, "nb", {Step::welcome}, Step::welcome, 0.0, false, 2},
        {"back at the first", three, "b", {Step::welcome}, Step::welcome, 0.0, false, 0},
        {"no steps", {}, "nb", {}, std::nullopt, 0.0, false, 0},
        {"one step", {Step::accessibility}, "n", {Step::accessibility}, Step::accessibility, 1.0, false, 0},
    };
    InMemoryPreferences preferences;
    test::TestReadinessGate gate(preferences, nullptr, nullptr);
    for (const RouterCase& c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingRouter router(routerSteps(c.steps), gate);
        QSignalSpy changes(&router, &OnboardingRouter::historyChanged);
        for (const char* move = c.moves; *move; ++move)
            *move == 'n' ? router.goToNextStep() : router.goBack();
        EXPECT_EQ(router.history(), c.history);
        EXPECT_EQ(router.currentStep(), c.current);
        EXPECT_DOUBLE_EQ(router.progress(), c.progress);
        EXPECT_EQ(router.canGoBack(), c.canGoBack);
        EXPECT_EQ(changes.count(), c.notifications);
    }
}

TEST(OnboardingRouter, AssigningTheSameHistoryNotifiesNobody)
{
    InMemoryPreferences preferences;
    test::TestReadinessGate gate(preferences, nullptr, nullptr);
    OnboardingRouter router(routerSteps({Step::welcome, Step::accessibility, Step::complete}), gate);
    QSignalSpy changes(&router, &OnboardingRouter::historyChanged);
    router.setHistory({Step::welcome});
    EXPECT_EQ(changes.count(), 0);
    router.setHistory({Step::welcome, Step::accessibility});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(router.currentStep(), Step::accessibility);
}

TEST(OnboardingRouter, CompletingStoresTheFlagOnceAndLeavesTheHistoryAlone)
{
    InMemoryPreferences preferences;
    test::TestReadinessGate gate(preferences, nullptr, nullptr);
    QSignalSpy completions(&gate, &ReadinessGate::walkthroughCompletedChanged);
    OnboardingRouter router(routerSteps({Step::welcome, Step::accessibility, Step::complete}), gate);
    router.markWalkthroughCompleted();
    EXPECT_TRUE(preferences.boolean(QStringLiteral("walkthrough_completed")));
    EXPECT_EQ(completions.count(), 1);
    EXPECT_EQ(router.history(), QList<Step>{Step::welcome});
    router.markWalkthroughCompleted();
    markWalkthroughCompleted(gate);
    EXPECT_EQ(completions.count(), 1);
    EXPECT_EQ(gate.completedWrites(), 1);
}
