// The application as a whole on a private display: readiness closing windows and opening
// onboarding, the quit confirmation and its buttons, the last-window rule for a window the
// user closed (through the window manager protocol, as a user would), Ctrl+Q, and a second
// launch of the real executable handing "reopen" to this instance.
#include "app/startup/ApplicationShell.h"
#include "app/instance/SingleInstance.h"
#include "app/tray/MenuStatus.h"
#include "core/features/AmbientFeaturesRegistry.h"
#include "core/preferences/InMemoryPreferences.h"
#include "shell/features/FeaturesManager.h"
#include "shell/readiness/ConfigurationManager.h"
#include "shell/readiness/ReadinessAction.h"
#include "tests/shell/readiness/FakeFlag.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"
#include "ui/windows/WindowRegistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

using namespace vx;

namespace {

class ShellPipeline final : public PipelineStatus {
public:
    bool isScanning() const override { return false; }
    bool isIndexingPaused() const override { return false; }
    QCoro::Task<Counts> readCounts() override { co_return Counts{}; }
};

class ShellShortcuts final : public ShortcutService {
public:
    void onKeyUp(const QString&, std::function<void()>) override {}
    std::optional<Shortcut> shortcut(const QString&) const override { return std::nullopt; }
};

struct ShellChatLog {
    int presented = 0;
};

class ShellChat final : public ChatFeature {
public:
    explicit ShellChat(ShellChatLog& log) : log_(log) {}
    void toggleFloatingChat() override {}
    void showFloatingChat() override {}
    void presentWindowedChat() override { ++log_.presented; }
    void makeFloating() override {}

private:
    ShellChatLog& log_;
};

// Answers the next quit alert with the button of that text, and records what it showed.
struct AlertAnswer {
    QString text;
    QString informative;
    QStringList buttons;
    int shown = 0;

    void answerNext(const QString& button)
    {
        QTimer::singleShot(0, [this, button] { answerWhenShown(button); });
    }
    void answerWhenShown(const QString& button)
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(5, [this, button] { answerWhenShown(button); });
            return;
        }
        ++shown;
        text = box->text();
        informative = box->informativeText();
        buttons.clear();
        for (QAbstractButton* each : box->buttons())
            buttons.push_back(each->text());
        for (QAbstractButton* each : box->buttons()) {
            if (each->text() == button)
                each->click();
        }
    }
};

// Closes a window as its close button would: WM_DELETE_WINDOW from the window manager.
void closeLikeAUser(QWidget* window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

class ApplicationShellTest : public ::testing::Test {
protected:
    ApplicationShellTest()
    {
        for (const char* id : {WindowRegistry::onboarding, WindowRegistry::settings, WindowRegistry::windowedChat}) {
            windows.registerWindow(QLatin1String(id), [id] {
                auto* window = new QLabel(QLatin1String(id));
                window->setAttribute(Qt::WA_DeleteOnClose);
                window->resize(200, 100);
                return window;
            });
        }
    }

    void make(bool ready, bool useTray = false, std::function<void(ApplicationShell::Parts&)> tweak = {})
    {
        signedIn.set(ready);
        preferences.set(QLatin1String(ConfigurationManager::walkthroughCompletedKey), true);
        config = std::make_unique<ConfigurationManager>(ConfigurationManager::Source{&signedIn, "value"},
                                                        ConfigurationManager::Source{&granted, "value"}, preferences,
                                                        Scheduler::system());
        features = std::make_unique<FeaturesManager>(*config, registry, shortcuts,
                                                     [this] { return std::make_unique<ShellChat>(chats); });
        signedIn.load();
        granted.load();
        ApplicationShell::Parts parts;
        parts.configuration = config.get();
        parts.features = features.get();
        parts.windows = &windows;
        parts.pipeline = &pipeline;
        parts.shortcuts = &shortcuts;
        parts.useTray = useTray;
        if (tweak)
            tweak(parts);
        shell = std::make_unique<ApplicationShell>(parts);
        ASSERT_TRUE(test::waitUntil([this] { return shell->readinessAction()->hasLaunched(); }));
    }

    void setReady(bool ready)
    {
        signedIn.set(ready);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    bool isOpen(const char* id) const
    {
        QWidget* window = windows.window(QLatin1String(id));
        return window && window->isVisible();
    }

    ~ApplicationShellTest() override
    {
        shell.reset();
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::FakeFlag signedIn;
    test::FakeFlag granted{true};
    InMemoryPreferences preferences;
    AmbientFeaturesRegistry registry;
    ShellShortcuts shortcuts;
    ShellChatLog chats;
    ShellPipeline pipeline;
    WindowRegistry windows;
    std::unique_ptr<ConfigurationManager> config;
    std::unique_ptr<FeaturesManager> features;
    std::unique_ptr<ApplicationShell> shell;
};

} // namespace

TEST_F(ApplicationShellTest, ReadinessFlipsCloseEveryWindowAndOpenOnboardingWhileNotReady)
{
    make(false);
    EXPECT_TRUE(isOpen(WindowRegistry::onboarding));
    EXPECT_FALSE(shell->trayWanted());

    setReady(true);
    EXPECT_FALSE(isOpen(WindowRegistry::onboarding));
    EXPECT_TRUE(shell->trayWanted());

    windows.openWindow(QLatin1String(WindowRegistry::settings));
    setReady(false); // a sign-out
    EXPECT_FALSE(isOpen(WindowRegistry::settings));
    EXPECT_TRUE(isOpen(WindowRegistry::onboarding));
}

// What the tray host shows of the icon: its X window, reparented into the host's socket,
// viewable and bigger than a placeholder pixel.
bool isDockedInTheTray()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Qt's XEmbed tray window.
        if (!widget->inherits("QSystemTrayIconSys") || !widget->testAttribute(Qt::WA_WState_Created))
            continue;
        const xcb_window_t window = xcb_window_t(widget->winId());
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        const bool docked = tree && tree->parent != root && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                            && geometry && geometry->width > 1 && geometry->height > 1;
        free(tree);
        free(attributes);
        free(geometry);
        if (docked)
            return true;
    }
    return false;
}

// The readiness action closes every window when the application becomes ready; the tray
// icon is not one of them.
TEST_F(ApplicationShellTest, TheTrayIconStaysDockedWhenTheApplicationBecomesReady)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "the session has a tray host";
    make(false, true);
    EXPECT_FALSE(shell->trayIcon()->isVisible());

    setReady(true);
    ASSERT_TRUE(shell->trayIcon()->isVisible());
    EXPECT_TRUE(test::waitUntil([this] { return isDockedInTheTray(); }, 10000));
    // A later readiness flip and back docks it again.
    setReady(false);
    setReady(true);
    EXPECT_TRUE(test::waitUntil([this] { return isDockedInTheTray(); }, 10000));
}

// GNOME without the tray extension: the menu has nowhere to show, so the user is told once how
// to reach the chat and the menu's actions, after a tray host had its moment to appear.
TEST_F(ApplicationShellTest, WithoutATrayHostTheUserIsToldOnceHowToReachEverything)
{
    test::VirtualScheduler clock;
    const auto noTray = [&](ApplicationShell::Parts& parts) {
        parts.trayAvailable = [] { return false; };
        parts.scheduler = &clock;
        parts.preferences = &preferences;
    };
    make(false, true, noTray);
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(shell->noTrayNotice(), nullptr) << "not ready: onboarding shows instead";

    setReady(true);
    clock.advance(std::chrono::milliseconds(ApplicationShell::noTrayGraceMs - 100));
    EXPECT_EQ(shell->noTrayNotice(), nullptr);
    clock.advance(std::chrono::milliseconds(100));
    QPointer<QMessageBox> notice = shell->noTrayNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Vextaro is running"));
    for (const char* words : {"no system tray", "All chats", "Settings", "Quit", "vextaro --settings"})
        EXPECT_TRUE(notice->informativeText().contains(QLatin1String(words))) << words;
    notice->close();

    // Once: not again at the next readiness, nor in the next run.
    setReady(false);
    setReady(true);
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(shell->noTrayNotice(), nullptr);
    shell.reset();
    make(true, true, noTray);
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(shell->noTrayNotice(), nullptr);
}

TEST_F(ApplicationShellTest, QuitAsksAndOnlyQuitQuits)
{
    make(true);
    windows.openWindow(QLatin1String(WindowRegistry::settings));
    QSignalSpy quitting(shell.get(), &ApplicationShell::quitting);
    AlertAnswer alert;

    alert.answerNext(QStringLiteral("Cancel"));
    shell->requestQuit();
    EXPECT_EQ(alert.text, QStringLiteral("Are you sure you want to quit?"));
    EXPECT_EQ(alert.informative, QStringLiteral("Vextaro will stop working across your apps. Tip: try pausing instead."));
    EXPECT_EQ(alert.buttons, (QStringList{"Quit", "Cancel"}));
    EXPECT_EQ(quitting.count(), 0);
    EXPECT_TRUE(isOpen(WindowRegistry::settings));

    alert.answerNext(QStringLiteral("Quit"));
    shell->requestQuit();
    EXPECT_EQ(quitting.count(), 1);
}

TEST_F(ApplicationShellTest, ARequestWhileTheAlertIsOpenRaisesItInsteadOfASecond)
{
    make(true);
    bool secondAnswer = true;
    QTimer::singleShot(0, [&] {
        secondAnswer = shell->confirmQuit(); // returns at once
        const QWidgetList widgets = QApplication::topLevelWidgets();
        EXPECT_EQ(std::count_if(widgets.begin(), widgets.end(),
                                [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->isVisible(); }),
                  1);
    });
    AlertAnswer alert;
    alert.answerNext(QStringLiteral("Cancel"));
    EXPECT_FALSE(shell->confirmQuit());
    EXPECT_FALSE(secondAnswer);
}

TEST_F(ApplicationShellTest, ControlQAsksToQuit)
{
    make(true);
    windows.openWindow(QLatin1String(WindowRegistry::settings));
    QWidget* window = windows.window(QLatin1String(WindowRegistry::settings));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    AlertAnswer alert;
    alert.answerNext(QStringLiteral("Cancel"));
    QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return alert.shown == 1; }));
}

TEST_F(ApplicationShellTest, TheLastWindowTheUserClosesWhileNotReadyAsksAndCancelBringsOnboardingBack)
{
    make(false);
    QWidget* onboarding = windows.window(QLatin1String(WindowRegistry::onboarding));
    QPointer<QWidget> first = onboarding;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(onboarding));
    QSignalSpy quitting(shell.get(), &ApplicationShell::quitting);
    AlertAnswer alert;
    alert.answerNext(QStringLiteral("Cancel"));
    closeLikeAUser(onboarding);
    ASSERT_TRUE(test::waitUntil([&] { return alert.shown == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return isOpen(WindowRegistry::onboarding); }));
    EXPECT_EQ(quitting.count(), 0);

    onboarding = windows.window(QLatin1String(WindowRegistry::onboarding));
    EXPECT_NE(onboarding, first.data()); // a new window, the closed one is being deleted
    ASSERT_TRUE(QTest::qWaitForWindowExposed(onboarding));
    alert.answerNext(QStringLiteral("Quit"));
    closeLikeAUser(onboarding);
    ASSERT_TRUE(test::waitUntil([&] { return quitting.count() == 1; }));
}

TEST_F(ApplicationShellTest, WindowsClosedByReadinessOrWhileReadyNeverAsk)
{
    make(true);
    windows.openWindow(QLatin1String(WindowRegistry::settings));
    QWidget* settings = windows.window(QLatin1String(WindowRegistry::settings));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    closeLikeAUser(settings);
    ASSERT_TRUE(test::waitUntil([&] { return !isOpen(WindowRegistry::settings); }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(shell->quitAlert(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ApplicationShellTest, ASecondLaunchOfTheExecutableReopens)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    make(true);
    const QString socket = QDir(runtime.path()).filePath(QStringLiteral("com.vextaro.Vextaro.instance"));
    SingleInstance instance(socket);
    ASSERT_TRUE(instance.listen());
    QObject::connect(&instance, &SingleInstance::requested, shell.get(), &ApplicationShell::handleRequest);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(VX_APP_PATH), {});
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return chats.presented == 1; }));

    // With a window on screen a reopen does nothing more; not ready, it brings onboarding.
    windows.openWindow(QLatin1String(WindowRegistry::settings));
    shell->handleRequest(QStringLiteral("reopen"));
    EXPECT_EQ(chats.presented, 1);
    setReady(false);
    windows.window(QLatin1String(WindowRegistry::onboarding))->close();
    QCoreApplication::processEvents();
    shell->handleRequest(QStringLiteral("reopen"));
    EXPECT_TRUE(isOpen(WindowRegistry::onboarding));
}
