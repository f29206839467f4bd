#include "core/preferences/InMemoryPreferences.h"
#include "shell/readiness/ConfigurationManager.h"
#include "shell/readiness/ReadinessAction.h"
#include "tests/shell/readiness/FakeFlag.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

using namespace vx;

namespace {

class ReadinessGateTest : public ::testing::Test {
protected:
    std::unique_ptr<ConfigurationManager> make()
    {
        return std::make_unique<ConfigurationManager>(ConfigurationManager::Source{&signedIn, "value"},
                                                      ConfigurationManager::Source{&granted, "value"}, preferences, clock);
    }
    static void settle() { QCoreApplication::processEvents(); }

    test::FakeFlag signedIn;
    test::FakeFlag granted;
    InMemoryPreferences preferences;
    test::VirtualScheduler clock;
};

} // namespace

TEST_F(ReadinessGateTest, FreshInstallationNotifiesForTheSignInOnly)
{
    auto config = make();
    EXPECT_FALSE(config->isReady());
    EXPECT_FALSE(config->walkthroughCompleted());
    QSignalSpy notified(config.get(), &ConfigurationManager::readinessNotified);

    granted.set(true);
    settle();
    EXPECT_TRUE(config->accessibilityIsGranted());
    EXPECT_EQ(notified.count(), 0); // not read while signed out

    signedIn.set(true);
    settle();
    EXPECT_EQ(notified.count(), 1);
    EXPECT_FALSE(config->isReady());
}

TEST_F(ReadinessGateTest, TheWalkthroughFlagNotifiesOnEveryAssignment)
{
    signedIn.set(true);
    granted.set(true);
    auto config = make();
    EXPECT_FALSE(config->isReady());
    QSignalSpy notified(config.get(), &ConfigurationManager::readinessNotified);
    QSignalSpy changed(config.get(), &ConfigurationManager::isReadyChanged);

    config->setWalkthroughCompleted(true);
    EXPECT_TRUE(config->isReady());
    EXPECT_TRUE(preferences.boolean(QLatin1String(ConfigurationManager::walkthroughCompletedKey)));
    config->setWalkthroughCompleted(true);
    EXPECT_EQ(notified.count(), 2);
    ASSERT_EQ(changed.count(), 1); // the value changed once
    EXPECT_TRUE(changed.at(0).at(0).toBool());
}

TEST_F(ReadinessGateTest, MirrorsCopyOnALaterTurnAndFoldQuickChanges)
{
    signedIn.set(true);
    granted.set(true);
    preferences.set(QLatin1String(ConfigurationManager::walkthroughCompletedKey), true);
    auto config = make();
    EXPECT_TRUE(config->isReady());
    QSignalSpy authentication(config.get(), &ConfigurationManager::isAuthenticatedChanged);
    QSignalSpy changed(config.get(), &ConfigurationManager::isReadyChanged);

    signedIn.set(false); // sign-out
    EXPECT_TRUE(config->isAuthenticated());
    settle();
    EXPECT_FALSE(config->isAuthenticated());
    EXPECT_FALSE(config->isReady());
    ASSERT_EQ(changed.count(), 1);

    // Off and on again before the copy: the folded copies find the value unchanged.
    granted.set(false);
    granted.set(true);
    settle();
    EXPECT_TRUE(config->accessibilityIsGranted());
    EXPECT_EQ(authentication.count(), 1);

    granted.set(false); // withdrawn while signed out: the answer cannot change
    signedIn.set(true);
    settle();
    EXPECT_FALSE(config->isReady());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ReadinessGateTest, TheFirstLaunchDateIsWrittenOnce)
{
    const QString key = QLatin1String(ConfigurationManager::firstLaunchDateKey);
    make();
    const auto first = preferences.date(key);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->toMSecsSinceEpoch(),
              std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count());
    clock.advance(std::chrono::hours(48));
    make();
    EXPECT_EQ(preferences.date(key), first);
}

namespace {

class ReadinessActionTest : public ReadinessGateTest {
protected:
    std::unique_ptr<ReadinessAction> makeAction(ConfigurationManager& config)
    {
        ReadinessAction::Hooks hooks{[this] { events.push_back("close"); }, [this] { events.push_back("onboarding"); }};
        std::vector<ReadinessAction::LaunchCondition> conditions{
            {&signedIn, SIGNAL(loadedChanged()), [this] { return signedIn.loaded(); }},
            {&granted, SIGNAL(loadedChanged()), [this] { return granted.loaded(); }},
        };
        return std::make_unique<ReadinessAction>(config, hooks, conditions, clock);
    }

    std::vector<std::string> events;
};

} // namespace

TEST_F(ReadinessActionTest, TheLaunchRunWaitsForBothAnswersSoASignedInUserSeesNoOnboarding)
{
    preferences.set(QLatin1String(ConfigurationManager::walkthroughCompletedKey), true);
    auto config = make();
    auto action = makeAction(*config);
    EXPECT_TRUE(events.empty());

    // The keyring answers signed in, then the permission monitor answers granted.
    signedIn.set(true);
    signedIn.load();
    settle();
    EXPECT_TRUE(events.empty());
    granted.set(true);
    granted.load();
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"close"}));
    EXPECT_TRUE(action->hasLaunched());

    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ReadinessActionTest, WithoutAnswersTheLaunchRunComesAfterFiveSeconds)
{
    auto config = make();
    auto action = makeAction(*config);
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_TRUE(events.empty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(events, (std::vector<std::string>{"close", "onboarding"}));
}

TEST_F(ReadinessActionTest, AfterLaunchEveryChangeOfTheValueRunsOnceAndRepeatsDoNot)
{
    signedIn.set(true);
    granted.set(true);
    signedIn.load();
    granted.load();
    auto config = make();
    auto action = makeAction(*config);
    EXPECT_EQ(events, (std::vector<std::string>{"close", "onboarding"})); // walkthrough not completed
    events.clear();

    config->setWalkthroughCompleted(true);
    config->setWalkthroughCompleted(true);
    EXPECT_EQ(events, (std::vector<std::string>{"close"}));
    events.clear();

    signedIn.set(false);
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"close", "onboarding"}));
}
