#include "core/features/AmbientFeature.h"
#include "core/features/AmbientFeaturesRegistry.h"
#include "core/preferences/InMemoryPreferences.h"
#include "shell/features/FeaturesManager.h"
#include "shell/readiness/ConfigurationManager.h"
#include "tests/shell/readiness/FakeFlag.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

using namespace vx;
using namespace std::chrono_literals;

namespace {

class SwitchboardFeature final : public AmbientFeature {
public:
    void start() override
    {
        ++starts;
        running = true;
    }
    void stop() override
    {
        ++stops;
        running = false;
    }
    bool isRunning() const override { return running; }
    int starts = 0;
    int stops = 0;
    bool running = false;
};

struct SwitchboardChatLog {
    int made = 0;
    int toggles = 0;
};

class SwitchboardChat final : public ChatFeature {
public:
    explicit SwitchboardChat(SwitchboardChatLog& log) : log_(log) { ++log_.made; }
    void toggleFloatingChat() override { ++log_.toggles; }
    void showFloatingChat() override {}
    void presentWindowedChat() override {}
    void makeFloating() override {}

private:
    SwitchboardChatLog& log_;
};

class SwitchboardShortcuts final : public ShortcutService {
public:
    void onKeyUp(const QString& name, std::function<void()> handler) override
    {
        EXPECT_EQ(name, QStringLiteral("floatingChat"));
        handlers.push_back(std::move(handler));
    }
    std::optional<Shortcut> shortcut(const QString&) const override { return std::nullopt; }
    void press()
    {
        for (const auto& handler : handlers)
            handler();
    }
    std::vector<std::function<void()>> handlers;
};

class FeaturesManagerTest : public ::testing::Test {
protected:
    FeaturesManagerTest()
    {
        registry.registerFeature(&monitor);
        preferences.set(QLatin1String(ConfigurationManager::walkthroughCompletedKey), true);
    }

    void makeReady(bool ready)
    {
        signedIn.set(ready);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<FeaturesManager> make()
    {
        config = std::make_unique<ConfigurationManager>(ConfigurationManager::Source{&signedIn, "value"},
                                                        ConfigurationManager::Source{&granted, "value"}, preferences, clock);
        return std::make_unique<FeaturesManager>(
            *config, registry, shortcuts, [this] { return std::make_unique<SwitchboardChat>(chats); }, clock);
    }

    test::FakeFlag signedIn;
    test::FakeFlag granted{true};
    InMemoryPreferences preferences;
    test::VirtualScheduler clock;
    AmbientFeaturesRegistry registry;
    SwitchboardFeature monitor;
    SwitchboardShortcuts shortcuts;
    SwitchboardChatLog chats;
    std::unique_ptr<ConfigurationManager> config;
};

} // namespace

TEST_F(FeaturesManagerTest, LaunchedReadyStartsEverythingAndLaunchedNotReadyStops)
{
    signedIn.set(true);
    auto features = make();
    ASSERT_NE(features->chat(), nullptr);
    ASSERT_NE(features->ambient(), nullptr);
    EXPECT_FALSE(features->ambient()->isPaused());
    EXPECT_EQ(monitor.starts, 1);
    EXPECT_EQ(shortcuts.handlers.size(), 1u);
    EXPECT_FALSE(features->lastPauseState().has_value());

    makeReady(false);
    EXPECT_EQ(features->chat(), nullptr);
    EXPECT_EQ(features->ambient(), nullptr);
    ASSERT_TRUE(features->lastPauseState().has_value());
    EXPECT_EQ(features->lastPauseState()->isPaused, std::optional<bool>(false));
    EXPECT_TRUE(monitor.running); // not stopped
    shortcuts.press();
    EXPECT_EQ(chats.toggles, 0);
}

TEST_F(FeaturesManagerTest, OneShortcutHandlerActsOnTheCurrentChatAcrossRestarts)
{
    auto features = make();
    ASSERT_TRUE(features->lastPauseState().has_value());
    EXPECT_FALSE(features->lastPauseState()->isPaused.has_value());
    EXPECT_FALSE(features->lastPauseState()->resumeAt.has_value());
    makeReady(true);
    makeReady(false);
    makeReady(true);
    EXPECT_EQ(chats.made, 2);
    ASSERT_EQ(shortcuts.handlers.size(), 1u);
    shortcuts.press();
    EXPECT_EQ(chats.toggles, 1);
    EXPECT_EQ(monitor.stops, 0);
}

TEST_F(FeaturesManagerTest, EveryReadinessNotificationRestartsEvenWithAnUnchangedValue)
{
    signedIn.set(true);
    auto features = make();
    AmbientFeaturesManager* first = features->ambient();
    first->pause(); // replaced, not carried over
    QSignalSpy chatChanges(features.get(), &FeaturesManager::chatChanged);
    config->setWalkthroughCompleted(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(chatChanges.count(), 1);
    EXPECT_EQ(chats.made, 2);
    ASSERT_NE(features->ambient(), nullptr);
    EXPECT_FALSE(features->ambient()->isPaused());
}

TEST_F(FeaturesManagerTest, PauseDurationsAndTimers)
{
    signedIn.set(true);
    auto features = make();
    AmbientFeaturesManager& ambient = *features->ambient();

    struct Case {
        std::optional<double> seconds;
        bool timer;
    };
    for (const Case& c : {Case{std::nullopt, false}, Case{0.0, false}, Case{-5.0, false}, Case{3600.0, true}}) {
        const int stops = monitor.stops;
        ambient.pause(c.seconds);
        EXPECT_TRUE(ambient.isPaused());
        EXPECT_EQ(ambient.resumeAt().has_value(), c.timer);
        EXPECT_EQ(monitor.stops, stops + 1);
    }

    // A second timed pause replaces the first timer.
    clock.advance(10min);
    ambient.pause(3600);
    EXPECT_EQ(ambient.resumeAt(), clock.now() + 1h);
    clock.advance(59min + 59s);
    EXPECT_TRUE(ambient.isPaused());
    const int starts = monitor.starts;
    clock.advance(1s);
    EXPECT_FALSE(ambient.isPaused());
    EXPECT_FALSE(ambient.resumeAt().has_value());
    EXPECT_EQ(monitor.starts, starts + 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(FeaturesManagerTest, ResumeWhileRunningStartsAgainWithoutNotifying)
{
    signedIn.set(true);
    auto features = make();
    QSignalSpy paused(features->ambient(), &AmbientFeaturesManager::isPausedChanged);
    features->ambient()->resume();
    EXPECT_EQ(monitor.starts, 2);
    EXPECT_EQ(paused.count(), 0);
}

TEST_F(FeaturesManagerTest, ATimedPauseSurvivesAReadinessRoundTrip)
{
    signedIn.set(true);
    auto features = make();
    features->ambient()->pause(3600);
    const TimePoint resumeAt = clock.now() + 1h;

    makeReady(false);
    EXPECT_EQ(features->lastPauseState()->resumeAt, resumeAt);
    clock.advance(20min);
    makeReady(true);
    ASSERT_NE(features->ambient(), nullptr);
    EXPECT_TRUE(features->ambient()->isPaused());
    EXPECT_EQ(features->ambient()->resumeAt(), resumeAt);
    EXPECT_FALSE(monitor.running);

    clock.advance(40min);
    EXPECT_FALSE(features->ambient()->isPaused());
    EXPECT_TRUE(monitor.running);
}

TEST_F(FeaturesManagerTest, APauseWhoseTimeHasPassedWaitsForResume)
{
    signedIn.set(true);
    auto features = make();
    features->ambient()->pause(60);
    makeReady(false);
    clock.advance(2min);
    makeReady(true);
    EXPECT_TRUE(features->ambient()->isPaused());
    EXPECT_FALSE(features->ambient()->resumeAt().has_value());
}

TEST_F(FeaturesManagerTest, TwoStopsInARowLoseThePause)
{
    signedIn.set(true);
    auto features = make();
    features->ambient()->pause();
    makeReady(false);
    EXPECT_EQ(features->lastPauseState()->isPaused, std::optional<bool>(true));

    // Signed in again while access is withdrawn: a second stop.
    granted.set(false);
    QCoreApplication::processEvents();
    signedIn.set(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(features->lastPauseState()->isPaused.has_value());

    granted.set(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_NE(features->ambient(), nullptr);
    EXPECT_FALSE(features->ambient()->isPaused());
}

TEST_F(FeaturesManagerTest, WithNoFeaturesOnlyThePauseStateChanges)
{
    AmbientFeaturesRegistry empty;
    AmbientFeaturesManager ambient(empty, clock, false);
    ambient.pause(30);
    EXPECT_TRUE(ambient.isPaused());
    ambient.resume();
    EXPECT_FALSE(ambient.isPaused());
    EXPECT_FALSE(ambient.resumeAt().has_value());
}
