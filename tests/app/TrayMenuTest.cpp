// The tray menu: its texts and status rules, its items and their actions, and the poll of the
// document pipeline while it is open, with fakes of the pipeline, the chat feature and the
// shortcut service, in virtual time.
#include "app/tray/MenuStatus.h"
#include "app/tray/TrayMenu.h"
#include "core/features/AmbientFeaturesRegistry.h"
#include "core/preferences/InMemoryPreferences.h"
#include "shell/features/FeaturesManager.h"
#include "shell/readiness/ConfigurationManager.h"
#include "tests/shell/readiness/FakeFlag.h"
#include "tests/support/VirtualScheduler.h"
#include "ui/views/ShortcutConverters.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTimeZone>

using namespace vx;
using namespace std::chrono_literals;

TEST(PauseBanner, TextsByResumeTime)
{
    const QTimeZone zone("America/New_York");
    const QDateTime now(QDate(2026, 3, 10), QTime(22, 30), zone);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        std::optional<QDateTime> resumeAt;
        QLocale locale;
        QString text;
    };
    const Case cases[] = {
        {std::nullopt, english, "Vextaro is paused"},
        {QDateTime(QDate(2026, 3, 10), QTime(23, 45), zone), english, "Vextaro is paused until 11:45\u202fPM"},
        {QDateTime(QDate(2026, 3, 10), QTime(23, 45), zone), german, "Vextaro is paused until 23:45"},
        {QDateTime(QDate(2026, 3, 11), QTime(0, 5), zone), english, "Vextaro is paused until tomorrow"},
        {QDateTime(QDate(2026, 3, 11), QTime(23, 59), zone), english, "Vextaro is paused until tomorrow"},
        {QDateTime(QDate(2026, 3, 12), QTime(9, 0), zone), german, "Vextaro is paused until 09:00"},
        // Given in UTC, read in the menu's zone: 03:30 UTC on the 11th is 23:30 on the 10th.
        {QDateTime(QDate(2026, 3, 11), QTime(3, 30), QTimeZone::utc()), german, "Vextaro is paused until 23:30"},
    };
    for (const Case& c : cases) {
        QString text = pauseBannerText(c.resumeAt, now, c.locale);
        // Locale data differ in the space before AM/PM between ICU versions.
        text.replace(QChar(0x202f), QChar(' '));
        QString expected = c.text;
        expected.replace(QChar(0x202f), QChar(' '));
        EXPECT_EQ(text, expected);
    }
}

TEST(StatusLine, RulesInOrder)
{
    using Counts = PipelineStatus::Counts;
    struct Case {
        bool scanning;
        bool paused;
        Counts counts;
        bool shown;
        QString text;
        StatusIcon icon;
    };
    const Case cases[] = {
        {false, false, {}, false, "", StatusIcon::none},
        {false, true, {3, 1, 0, 2}, true, "Indexing paused", StatusIcon::paused},
        {true, false, {3, 0, 0, 0}, true, "Scanning documents\u2026", StatusIcon::spinner},
        {false, false, {1, 0, 0, 0}, true, "Indexing 1 documents\u2026", StatusIcon::none},
        {false, false, {12345, 2, 0, 0}, true, "Indexing 12345 documents\u2026", StatusIcon::spinner},
        {false, false, {0, 0, 0, 1}, true, "Syncing 1 document(s)\u2026", StatusIcon::upload},
        {false, false, {0, 2, 0, 4}, true, "Syncing 4 document(s)\u2026", StatusIcon::spinner},
        {false, false, {0, 2, 0, 0}, true, "", StatusIcon::spinner},
        {false, false, {0, 0, 7, 0}, false, "", StatusIcon::none}, // failures alone say nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statusLineShown(c.scanning, c.paused, c.counts), c.shown) << c.text.toStdString();
        EXPECT_EQ(statusText(c.scanning, c.paused, c.counts), c.text);
        EXPECT_EQ(statusIcon(c.scanning, c.paused, c.counts), c.icon) << c.text.toStdString();
    }
}

namespace {

class TrayPipeline final : public PipelineStatus {
public:
    bool isScanning() const override { return scanning; }
    bool isIndexingPaused() const override { return paused; }
    QCoro::Task<Counts> readCounts() override
    {
        ++reads;
        co_return counts;
    }
    bool scanning = false;
    bool paused = false;
    Counts counts;
    int reads = 0;
};

struct TrayChatLog {
    int shown = 0;
    int presented = 0;
};

class TrayChat final : public ChatFeature {
public:
    explicit TrayChat(TrayChatLog& log) : log_(log) {}
    void toggleFloatingChat() override {}
    void showFloatingChat() override { ++log_.shown; }
    void presentWindowedChat() override { ++log_.presented; }
    void makeFloating() override {}

private:
    TrayChatLog& log_;
};

class TrayShortcuts final : public ShortcutService {
public:
    void onKeyUp(const QString&, std::function<void()>) override {}
    std::optional<Shortcut> shortcut(const QString&) const override { return recorded; }
    std::optional<Shortcut> recorded;
};

class TrayMenuTest : public ::testing::Test {
protected:
    TrayMenuTest()
    {
        preferences.set(QLatin1String(ConfigurationManager::walkthroughCompletedKey), true);
        config = std::make_unique<ConfigurationManager>(ConfigurationManager::Source{&signedIn, "value"},
                                                        ConfigurationManager::Source{&granted, "value"}, preferences, clock);
        features = std::make_unique<FeaturesManager>(
            *config, registry, shortcuts, [this] { return std::make_unique<TrayChat>(chats); }, clock);
        menu =
            std::make_unique<TrayMenu>(*features, pipeline, shortcuts,
                                       TrayMenu::Actions{[this] { ++settingsOpened; }, [this] { ++quitRequests; }}, clock);
    }

    QStringList visibleTexts() const
    {
        QStringList texts;
        for (QAction* action : menu->visibleItems())
            texts.push_back(action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    }

    test::FakeFlag signedIn{true};
    test::FakeFlag granted{true};
    InMemoryPreferences preferences;
    test::VirtualScheduler clock;
    AmbientFeaturesRegistry registry;
    TrayShortcuts shortcuts;
    TrayChatLog chats;
    TrayPipeline pipeline;
    int settingsOpened = 0;
    int quitRequests = 0;
    std::unique_ptr<ConfigurationManager> config;
    std::unique_ptr<FeaturesManager> features;
    std::unique_ptr<TrayMenu> menu;
};

} // namespace

TEST_F(TrayMenuTest, IdleMenuThenPausedThenBusy)
{
    EXPECT_EQ(visibleTexts(), (QStringList{"Chat", "All chats", "---", "Settings", "Quit"}));

    features->ambient()->pause();
    EXPECT_EQ(visibleTexts(),
              (QStringList{"Vextaro is paused", "Resume now", "---", "Chat", "All chats", "---", "Settings", "Quit"}));
    EXPECT_FALSE(menu->bannerItem()->isEnabled());

    menu->resumeItem()->trigger();
    EXPECT_FALSE(features->ambient()->isPaused());

    pipeline.scanning = true;
    Q_EMIT pipeline.changed();
    EXPECT_EQ(visibleTexts(),
              (QStringList{"Scanning documents\u2026", "---", "Chat", "All chats", "---", "Settings", "Quit"}));
    EXPECT_FALSE(menu->statusItem()->icon().isNull());
    menu->statusItem()->trigger();
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(TrayMenuTest, ItemsActOnTheChatFeatureOfTheMoment)
{
    menu->chatItem()->trigger();
    menu->allChatsItem()->trigger();
    EXPECT_EQ(chats.shown, 1);
    EXPECT_EQ(chats.presented, 1);
    menu->settingsItem()->trigger();
    menu->quitItem()->trigger();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(quitRequests, 1);

    signedIn.set(false);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(features->chat(), nullptr);
    menu->chatItem()->trigger(); // nothing to act on
    EXPECT_EQ(chats.shown, 1);
}

TEST_F(TrayMenuTest, PollsEveryTwoSecondsOnlyWhileOpenAndRereadsTheShortcut)
{
    pipeline.counts = {0, 0, 0, 3};
    EXPECT_TRUE(menu->chatItem()->shortcut().isEmpty());
    shortcuts.recorded = ShortcutService::Shortcut{0, shortcutFlags::option, QStringLiteral(" "), QString()};

    Q_EMIT menu->menu()->aboutToShow();
    EXPECT_EQ(menu->chatItem()->shortcut(), QKeySequence(Qt::AltModifier | Qt::Key_Space));
    EXPECT_EQ(pipeline.reads, 1);
    EXPECT_EQ(menu->statusItem()->text(), QStringLiteral("Syncing 3 document(s)\u2026"));

    clock.advance(1999ms);
    EXPECT_EQ(pipeline.reads, 1);
    clock.advance(1ms);
    EXPECT_EQ(pipeline.reads, 2);
    pipeline.counts = {};
    clock.advance(2s);
    EXPECT_EQ(pipeline.reads, 3);
    EXPECT_FALSE(menu->statusItem()->isVisible());

    Q_EMIT menu->menu()->aboutToHide();
    EXPECT_FALSE(menu->isPolling());
    clock.advance(10s);
    EXPECT_EQ(pipeline.reads, 3);
    // The counts stay at their last values while closed.
    EXPECT_EQ(menu->counts().uploadPending, 0);
}

TEST_F(TrayMenuTest, TheBannerFollowsTheResumeTimer)
{
    features->ambient()->pause(3600);
    EXPECT_TRUE(menu->bannerItem()->text().startsWith(QStringLiteral("Vextaro is paused until ")));
    features->ambient()->pause();
    EXPECT_EQ(menu->bannerItem()->text(), QStringLiteral("Vextaro is paused"));
}

TEST_F(TrayMenuTest, TheProgressIndicatorTurnsWhileTheMenuIsOpen)
{
    pipeline.scanning = true;
    Q_EMIT pipeline.changed();
    EXPECT_FALSE(menu->isSpinning()); // closed: nothing to draw for

    Q_EMIT menu->menu()->aboutToShow();
    ASSERT_TRUE(menu->isSpinning());
    QList<QImage> frames{menu->statusItem()->icon().pixmap(16).toImage()};
    for (int i = 0; i < 3; ++i) {
        clock.advance(TrayMenu::spinnerInterval);
        frames.push_back(menu->statusItem()->icon().pixmap(16).toImage());
        EXPECT_NE(frames[i], frames[i + 1]) << "step " << i;
    }

    // Done scanning: the line says so without a turning indicator.
    pipeline.scanning = false;
    pipeline.counts = {0, 0, 0, 3};
    clock.advance(TrayMenu::pollInterval);
    EXPECT_FALSE(menu->isSpinning());

    pipeline.scanning = true;
    Q_EMIT pipeline.changed();
    EXPECT_TRUE(menu->isSpinning());
    Q_EMIT menu->menu()->aboutToHide();
    EXPECT_FALSE(menu->isSpinning());
}
