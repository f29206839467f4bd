// The first launch of the real executable against the development server, on a private
// display, session bus, keyring and accessibility bus: the test plays the user through the
// accessibility bus (the application's widgets, found by their names, pressed by their
// actions, text fields filled) and XTEST (clicks where the widget has no action or runs a modal
// dialog, the keys of the shortcuts), and the user's browser through an "xdg-open" first on the
// application's PATH that hands each address to the test.
//
// Sign-in, accessibility and the shortcut close the onboarding window; the settings window
// changes stored settings (File Access's search switch and an approved folder chosen in the
// folder dialog, the chat shortcut recorded anew, an application blocked in Privacy Mode, a
// folder of application entries, a folder to index) that a restart keeps; Log Out brings back
// the welcome step. (Pausing the indexing is not a stored setting.)
//
// The identity provider's user-management base is a constant of the build. When it is a
// loopback address (a development build, as `scripts/run` makes) the development server's
// identity provider listens there and the sign-in runs through the browser. Otherwise (the
// production base) no local server can take the code exchange: the test stores a session the
// development server issued, as an earlier sign-in would have, and the browser sends the
// identity service's pages to the development server for the sign-out.
#include "core/runtime/Async.h"
#include "dev-server/server/DevServer.h"
#include "signin/credentials/CredentialsManager.h"
#include "signin/records/Credentials.h"
#include "tests/support/DesktopOpener.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/FreePort.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <csignal>
#include <functional>
#include <optional>

using namespace vx;

namespace {

constexpr int onboardingE2eStepMs = 30000;

// One object on the accessibility bus.
struct AccessibleNode {
    QString service;
    QString path;
    bool operator==(const AccessibleNode&) const = default;
};

// AT-SPI states the test reads (bit numbers of the state set).
constexpr int atspiChecked = 4;
constexpr int atspiShowing = 25;

// A client of the accessibility bus, as a screen reader is: reads names, states and children,
// and performs actions.
class AccessibilityBus {
public:
    AccessibilityBus()
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(ask);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            bus_ =
                QDBusConnection::connectToBus(reply.arguments().first().toString(), QStringLiteral("onboarding-e2e-a11y"));
    }
    ~AccessibilityBus() { QDBusConnection::disconnectFromBus(QStringLiteral("onboarding-e2e-a11y")); }

    bool isConnected() const { return bus_ && bus_->isConnected(); }

    // The application element of the process, once it registered.
    std::optional<AccessibleNode> application(qint64 processIdentifier)
    {
        const AccessibleNode desktop{QStringLiteral("org.a11y.atspi.Registry"),
                                     QStringLiteral("/org/a11y/atspi/accessible/root")};
        for (const AccessibleNode& child : children(desktop)) {
            const auto pid = bus_->interface()->servicePid(child.service);
            if (pid.isValid() && qint64(pid.value()) == processIdentifier)
                return child;
        }
        return std::nullopt;
    }

    QList<AccessibleNode> children(const AccessibleNode& node)
    {
        QList<AccessibleNode> found;
        const QDBusMessage reply =
            call(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"), {});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return found;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            found.append({service, path.path()});
        }
        list.endArray();
        return found;
    }

    QString name(const AccessibleNode& node)
    {
        const QDBusMessage reply = call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant().toString();
    }

    quint64 states(const AccessibleNode& node)
    {
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"), {});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 0;
        const QDBusArgument set = reply.arguments().first().value<QDBusArgument>();
        QList<quint32> words;
        set.beginArray();
        while (!set.atEnd()) {
            quint32 word = 0;
            set >> word;
            words.append(word);
        }
        set.endArray();
        return (words.size() > 0 ? quint64(words[0]) : 0) | (words.size() > 1 ? quint64(words[1]) << 32 : 0);
    }

    bool has(const AccessibleNode& node, int state) { return (states(node) >> state) & 1; }

    // The first showing element under `root` (depth first) whose name is `name`, with actions
    // when `actionable` (a control, not the label beside it); hidden subtrees (an earlier step
    // on its way out) are skipped.
    std::optional<AccessibleNode> findShowing(const AccessibleNode& root, const QString& name, bool actionable = false)
    {
        return findShowingWhere(
            root, [&](const QString& candidate) { return candidate == name; }, actionable);
    }

    std::optional<AccessibleNode> findShowingWhere(const AccessibleNode& root,
                                                   const std::function<bool(const QString&)>& named, bool actionable)
    {
        for (const AccessibleNode& child : children(root)) {
            if (!has(child, atspiShowing))
                continue;
            if (named(name(child)) && (!actionable || !actions(child).isEmpty()))
                return child;
            if (auto found = findShowingWhere(child, named, actionable))
                return found;
        }
        return std::nullopt;
    }

    QString roleName(const AccessibleNode& node)
    {
        const QDBusMessage reply =
            call(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName"), {});
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().first().toString()
                   : QString();
    }

    // The first showing element under `root` with this role name (depth first).
    std::optional<AccessibleNode> findShowingRole(const AccessibleNode& root, const QString& role)
    {
        for (const AccessibleNode& child : children(root)) {
            if (!has(child, atspiShowing))
                continue;
            if (roleName(child) == role)
                return child;
            if (auto found = findShowingRole(child, role))
                return found;
        }
        return std::nullopt;
    }

    QString text(const AccessibleNode& node)
    {
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().first().toString()
                   : QString();
    }

    bool setText(const AccessibleNode& node, const QString& text)
    {
        const QDBusMessage reply =
            call(node, QStringLiteral("org.a11y.atspi.EditableText"), QStringLiteral("SetTextContents"), {text});
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               && reply.arguments().first().toBool();
    }

    QStringList actions(const AccessibleNode& node)
    {
        QStringList names;
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"), {});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return names;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString actionName, description, keys;
            list.beginStructure();
            list >> actionName >> description >> keys;
            list.endStructure();
            names.append(actionName);
        }
        list.endArray();
        return names;
    }

    // Performs the element's action whose name contains `action` (case ignored), else its first.
    bool perform(const AccessibleNode& node, const QString& action)
    {
        const QStringList names = actions(node);
        int index = 0;
        for (int at = 0; at < names.size(); ++at) {
            if (names[at].contains(action, Qt::CaseInsensitive)) {
                index = at;
                break;
            }
        }
        const QDBusMessage done = call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {index});
        return done.type() == QDBusMessage::ReplyMessage;
    }

    // The element's rectangle in screen coordinates.
    QRect extents(const AccessibleNode& node)
    {
        const QDBusMessage reply =
            call(node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {quint32(0)});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
        int x = 0, y = 0, width = 0, height = 0;
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        return {x, y, width, height};
    }

private:
    QDBusMessage call(const AccessibleNode& node, const QString& interface, const QString& method,
                      const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        return bus_->call(message, QDBus::Block, 10000);
    }

    std::optional<QDBusConnection> bus_;
};

// Keys and clicks through XTEST, as the X server's own input.
class SyntheticInput {
public:
    SyntheticInput() : connection_(xcb_connect(nullptr, nullptr)), symbols_(xcb_key_symbols_alloc(connection_))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~SyntheticInput()
    {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }

    void key(xcb_keysym_t keysym, bool press)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        xcb_test_fake_input(connection_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    void click(QPoint at)
    {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, qint16(at.x()), qint16(at.y()), 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

private:
    void sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_;
    xcb_key_symbols_t* symbols_;
    xcb_window_t root_ = 0;
};

constexpr xcb_keysym_t onboardingE2eAltKey = 0xffe9; // Alt_L
constexpr xcb_keysym_t onboardingE2eSpaceKey = 0x20;
constexpr xcb_keysym_t onboardingE2eControlKey = 0xffe3; // Control_L
constexpr xcb_keysym_t onboardingE2eKKey = 'k';

// The user's browser: the application's URL opener hands it each address (a line of a file
// the "xdg-open" script appends to); it reads a local page and goes where it sends it, follows
// redirects, presses the identity provider's "Sign in" button and ends at the application's
// loopback listener. Addresses of the identity service's production origin go to
// `identityOrigin` (the test's hosts file, so to speak).
class PlayedBrowser {
public:
    PlayedBrowser(QString log, QUrl identityOrigin) : log_(std::move(log)), identityOrigin_(std::move(identityOrigin)) {}

    QStringList handed; // what the opener's command line carried
    QList<QUrl> opened; // the first address each visit loaded
    QStringList buttonsPressed;
    QList<QByteArray> finalPages;

    // Reads the addresses handed over since the last call and starts visiting them.
    void poll()
    {
        QFile file(log_);
        if (!file.open(QIODevice::ReadOnly))
            return;
        file.seek(read_);
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (!line.endsWith('\n'))
                break; // the rest of it is still being written
            read_ += line.size();
            const QString argument = QString::fromLocal8Bit(line.trimmed());
            handed.append(argument);
            QUrl url = QUrl::fromEncoded(argument.toUtf8(), QUrl::StrictMode);
            if (url.isLocalFile() || url.scheme().isEmpty()) {
                const auto next = test::followLocalPage(argument);
                if (!next)
                    continue; // a page that leads nowhere ends the visit
                url = *next;
            }
            open(url);
        }
    }

    // The user types (or pastes) an address.
    void open(QUrl url)
    {
        opened.append(url);
        if (url.host() != QLatin1String("127.0.0.1")) {
            url.setScheme(identityOrigin_.scheme());
            url.setHost(identityOrigin_.host());
            url.setPort(identityOrigin_.port());
        }
        detach(visit(url), "PlayedBrowser");
    }

private:
    struct Page {
        int status = 0;
        QByteArray location;
        QByteArray body;
    };

    QCoro::Task<Page> load(QUrl url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network_.get(request));
        co_await reply.get();
        co_return Page{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"),
                       reply->readAll()};
    }

    QCoro::Task<void> visit(QUrl url)
    {
        static const QRegularExpression button(
            QStringLiteral("<a [^>]*id=\"sign-in\"[^>]*href=\"([^\"]*)\"[^>]*>([^<]*)</a>"));
        for (int hops = 0; hops < 8; ++hops) {
            const Page page = co_await load(url);
            if (page.status >= 300 && page.status < 400) {
                url = url.resolved(QUrl::fromEncoded(page.location, QUrl::StrictMode));
                continue;
            }
            const auto match = button.match(QString::fromUtf8(page.body));
            if (!match.hasMatch()) {
                finalPages.append(page.body);
                co_return;
            }
            buttonsPressed.append(match.captured(2));
            QString href = match.captured(1);
            href.replace(QLatin1String("&amp;"), QLatin1String("&"));
            url = url.resolved(QUrl(href, QUrl::StrictMode));
        }
    }

    QString log_;
    QUrl identityOrigin_;
    qint64 read_ = 0;
    QNetworkAccessManager network_;
};

// The identity port of a loopback user-management base, else nothing.
std::optional<quint16> loopbackIdentityPort()
{
    const QUrl base(QStringLiteral(VX_USER_MANAGEMENT_BASE));
    if (base.scheme() == QLatin1String("http") && base.host() == QLatin1String("127.0.0.1") && base.port() > 0)
        return quint16(base.port());
    return std::nullopt;
}

devserver::DevServerOptions onboardingE2eServerOptions()
{
    devserver::DevServerOptions options;
    options.identityPort = loopbackIdentityPort().value_or(0);
    return options;
}

class OnboardingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening()) << "the identity port of the build's user-management base is taken";
        ASSERT_TRUE(folder.isValid());

        // Accessibility switched on for the session, as the desktop's setting would.
        QDBusMessage enable =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        enable.setArguments(
            {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true))});
        QDBusConnection::sessionBus().call(enable);

        const QJsonObject info{
            {QStringLiteral("API_ORIGIN"), server.apiOrigin().toString()},
            {QStringLiteral("OAUTH_CLIENT_ID"), server.options().clientId},
            {QStringLiteral("OAUTH_DOMAIN"), server.identityOrigin().toString()},
            {QStringLiteral("OAUTH_REDIRECT_URI"), QStringLiteral("http://127.0.0.1:%1/callback").arg(vx::test::freePort())},
            {QStringLiteral("SENTRY_DSN"), QString()},
            {QStringLiteral("SENTRY_ENV"), QStringLiteral("test")},
            {QStringLiteral("POSTHOG_API_KEY"), QString()},
            {QStringLiteral("POSTHOG_HOST"), QStringLiteral("http://127.0.0.1:9")},
        };
        QFile infoFile(folder.filePath(QStringLiteral("info.json")));
        ASSERT_TRUE(infoFile.open(QIODevice::WriteOnly));
        infoFile.write(QJsonDocument(info).toJson());

        // The desktop's URL opener, first on the application's PATH.
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("bin")));
        QFile opener(folder.filePath(QStringLiteral("bin/xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        // Where it finds no browser it fails, and no browser sees the address.
        opener.write("#!/bin/sh\n[ \"${VX_E2E_OPENER_STATUS:-0}\" = 0 ] || exit \"$VX_E2E_OPENER_STATUS\"\n"
                     "printf '%s\\n' \"$1\" >> \"$VX_E2E_BROWSER_LOG\"\n");
        opener.close();
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    }

    void TearDown() override { stop(); }

    // An application the desktop offers, through a desktop entry of the user's.
    static void installFixtureApplication()
    {
        const QString folder = qEnvironmentVariable("HOME") + QStringLiteral("/.local/share/applications");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile entry(folder + QStringLiteral("/org.vextaro.E2eNotes.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=E2E Notes\nExec=true\n");
    }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VEXTARO_INFO_FILE"), folder.filePath(QStringLiteral("info.json")));
        environment.insert(QStringLiteral("VX_E2E_BROWSER_LOG"), browserLog());
        environment.insert(QStringLiteral("VX_E2E_OPENER_STATUS"), QString::number(openerStatus));
        environment.insert(QStringLiteral("PATH"), folder.filePath(QStringLiteral("bin")) + QLatin1Char(':')
                                                       + environment.value(QStringLiteral("PATH")));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(VX_APP_PATH), {});
        ASSERT_TRUE(process.waitForStarted());
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(20000);
    }

    // A desktop-entry action handed to the running instance.
    void launchAction(const QString& argument)
    {
        QProcess action;
        action.setProcessEnvironment(process.processEnvironment());
        action.start(QStringLiteral(VX_APP_PATH), {argument});
        action.waitForFinished(20000);
    }

    // Waits, with the browser at work meanwhile.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = onboardingE2eStepMs)
    {
        return test::waitUntil(
            [&] {
                browser.poll();
                return done();
            },
            timeoutMs);
    }

    std::optional<AccessibleNode> waitForShowing(const QString& name, bool actionable = false)
    {
        std::optional<AccessibleNode> found;
        waitFor([&] {
            if (!application)
                application = accessibility.application(process.processId());
            if (application)
                found = accessibility.findShowing(*application, name, actionable);
            return found.has_value();
        });
        return found;
    }

    // Performs the action of a showing element; again on a newer one when a view was rebuilt
    // between the look-up and the action.
    bool performWhere(const std::function<bool(const QString&)>& named, const QString& action)
    {
        return waitFor([&] {
            if (!application)
                application = accessibility.application(process.processId());
            const auto node = application ? accessibility.findShowingWhere(*application, named, true) : std::nullopt;
            return node && accessibility.perform(*node, action);
        });
    }
    bool perform(const QString& name, const QString& action)
    {
        return performWhere([&](const QString& candidate) { return candidate == name; }, action);
    }
    bool press(const QString& name) { return perform(name, QStringLiteral("press")); }

    // Whether a showing element has a state, once it shows.
    std::optional<bool> showingWith(const QString& name, int state)
    {
        const auto node = waitForShowing(name, true);
        if (!node)
            return std::nullopt;
        return accessibility.has(*node, state);
    }

    // A click in the middle of a showing element, through the X server.
    bool click(const QString& name)
    {
        const auto node = waitForShowing(name);
        if (!node)
            return false;
        QRect box;
        waitFor([&] {
            box = accessibility.extents(*node);
            return box.isValid();
        });
        if (!box.isValid())
            return false;
        input.click(box.center());
        return true;
    }

    QJsonObject storedPreferences() const
    {
        QFile file(
            QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("com.vextaro.Vextaro/preferences.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QString browserLog() const { return folder.filePath(QStringLiteral("browser.log")); }

    // How the desktop's opener exits (3: xdg-open found nothing to open the page with).
    int openerStatus = 0;

    devserver::DevServer server{onboardingE2eServerOptions()};
    QTemporaryDir folder;
    QProcess process;
    AccessibilityBus accessibility;
    std::optional<AccessibleNode> application;
    SyntheticInput input;
    PlayedBrowser browser{browserLog(), server.identityOrigin()};
};

} // namespace

TEST_F(OnboardingEndToEnd, SignInAccessibilityShortcutThenSettingsSurviveARestartAndLogOutReturnsToWelcome)
{
    ASSERT_TRUE(accessibility.isConnected());
    const bool browserSignIn = loopbackIdentityPort().has_value();
    if (!browserSignIn) {
        // The session a sign-in would have stored.
        CredentialsManager credentials(nullptr);
        ASSERT_TRUE(credentials.store(Credentials(server.mintAccessToken(), QStringLiteral("Bearer"), QStringLiteral("id"),
                                                  QStringLiteral("refresh"), WallClock::now() + std::chrono::hours(1))));
    }

    installFixtureApplication();
    const QString approvedFolder = qEnvironmentVariable("HOME") + QStringLiteral("/Projects");
    const QString appFolder = qEnvironmentVariable("HOME") + QStringLiteral("/Apps");
    ASSERT_TRUE(QDir().mkpath(approvedFolder));
    const QString documentsFolder = qEnvironmentVariable("HOME") + QStringLiteral("/Papers");
    ASSERT_TRUE(QDir().mkpath(appFolder));
    ASSERT_TRUE(QDir().mkpath(documentsFolder));

    // First launch: the onboarding window at its welcome step.
    start();
    if (browserSignIn) {
        ASSERT_TRUE(press(QStringLiteral("Already have an account? Sign in")));
        ASSERT_TRUE(waitFor([&] { return !browser.finalPages.isEmpty(); }));
        ASSERT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(browser.opened[0].path(), QStringLiteral("/user_management/authorize"));
        EXPECT_EQ(browser.buttonsPressed, QStringList{QStringLiteral("Sign in")});
        // The sign-in's state and proof-key challenge stay off the opener's command line, which
        // every local user can read: it carries a page of the user's own.
        const QString state = QUrlQuery(browser.opened[0]).queryItemValue(QStringLiteral("state"));
        ASSERT_FALSE(state.isEmpty());
        ASSERT_EQ(browser.handed.size(), 1);
        EXPECT_FALSE(browser.handed[0].contains(state)) << browser.handed[0].toStdString();
        EXPECT_FALSE(browser.handed[0].contains(QStringLiteral("code_challenge"))) << browser.handed[0].toStdString();
    } else {
        // Signed in already: the welcome step offers to go on.
        ASSERT_TRUE(press(QStringLiteral("Continue")));
    }

    // Accessibility: the session's bus is on, so the step says so and goes on.
    ASSERT_TRUE(waitForShowing(QStringLiteral("Accessibility Enabled")));
    ASSERT_TRUE(press(QStringLiteral("Continue")));

    // Completion: the chat shortcut's key-up ends the walkthrough and the window closes. One
    // key at a time, as a hand types: the first key from XTEST's keyboard tells the grabber
    // the keyboard changed just before the shortcut arrives.
    ASSERT_TRUE(waitForShowing(QStringLiteral("Press the shortcut to get started")));
    input.key(onboardingE2eAltKey, true);
    input.key(onboardingE2eSpaceKey, true);
    input.key(onboardingE2eSpaceKey, false);
    input.key(onboardingE2eAltKey, false);
    ASSERT_TRUE(
        waitFor([&] { return !accessibility.findShowing(*application, QStringLiteral("Vextaro \u2013 Onboarding")); }));

    // Ready: the same shortcut now opens the floating chat with a new conversation (its
    // composer appears once the server made it), and hides it again.
    const auto pressChatShortcut = [&] {
        input.key(onboardingE2eAltKey, true);
        input.key(onboardingE2eSpaceKey, true);
        input.key(onboardingE2eSpaceKey, false);
        input.key(onboardingE2eAltKey, false);
    };
    pressChatShortcut();
    ASSERT_TRUE(waitForShowing(QStringLiteral("Message")));
    pressChatShortcut();
    ASSERT_TRUE(waitFor([&] { return !accessibility.findShowing(*application, QStringLiteral("Message")); }));

    // Settings, from a later launch: File Access's search switch, a real store.
    launchAction(QStringLiteral("--settings"));
    ASSERT_TRUE(waitForShowing(QStringLiteral("Vextaro \u2013 Settings")));
    ASSERT_TRUE(click(QStringLiteral("File Access")));
    const QString searchSwitch = QStringLiteral("Search and list files");
    const auto wasOn = showingWith(searchSwitch, atspiChecked);
    ASSERT_TRUE(wasOn);
    ASSERT_TRUE(perform(searchSwitch, QStringLiteral("toggle")));
    ASSERT_TRUE(waitFor([&] {
        const auto node = accessibility.findShowing(*application, searchSwitch, true);
        return node && accessibility.has(*node, atspiChecked) != *wasOn;
    }));

    // File Access: an approved folder chosen in the folder dialog (opened by a click: the
    // dialog runs modally inside the button's handler).
    ASSERT_TRUE(click(QStringLiteral("Add Folder")));
    const auto chooser = waitForShowing(QStringLiteral("Choose a directory to allow file access"));
    ASSERT_TRUE(chooser);
    const auto folderField = accessibility.findShowing(*chooser, QStringLiteral("Directory:"), true);
    ASSERT_TRUE(folderField);
    ASSERT_TRUE(accessibility.setText(*folderField, approvedFolder));
    ASSERT_TRUE(press(QStringLiteral("Select Folder")));
    ASSERT_TRUE(waitForShowing(QStringLiteral("~/Projects")));

    // Shortcuts: the chat shortcut recorded anew from the keys themselves (the recorder's own
    // keyboard grab wins over the grab of the shortcut it replaces).
    ASSERT_TRUE(click(QStringLiteral("Shortcuts")));
    ASSERT_TRUE(
        performWhere([](const QString& name) { return name == QStringLiteral("Alt+Space"); }, QStringLiteral("press")));
    ASSERT_TRUE(waitForShowing(QStringLiteral("Type shortcut\u2026")));
    for (const xcb_keysym_t keysym : {onboardingE2eControlKey, onboardingE2eAltKey, onboardingE2eKKey})
        input.key(keysym, true);
    for (const xcb_keysym_t keysym : {onboardingE2eKKey, onboardingE2eAltKey, onboardingE2eControlKey})
        input.key(keysym, false);
    ASSERT_TRUE(waitFor([&] {
        return accessibility
            .findShowingWhere(
                *application, [](const QString& name) { return name == QStringLiteral("Ctrl+Alt+K"); }, true)
            .has_value();
    }));

    // Privacy Mode: an application blocked through the add sheet's search.
    ASSERT_TRUE(click(QStringLiteral("Privacy Mode")));
    ASSERT_TRUE(press(QStringLiteral("Add Application")));
    const auto sheet = waitForShowing(QStringLiteral("Add Application to Blacklist"));
    ASSERT_TRUE(sheet);
    const auto search = accessibility.findShowingRole(*sheet, QStringLiteral("text"));
    ASSERT_TRUE(search);
    ASSERT_TRUE(accessibility.setText(*search, QStringLiteral("E2E Notes")));
    // The rows are painted by widgets the list does not expose: the one row left is clicked.
    QRect row;
    ASSERT_TRUE(waitFor([&] {
        const auto list = accessibility.findShowingRole(*sheet, QStringLiteral("list"));
        const auto rows = list ? accessibility.children(*list) : QList<AccessibleNode>();
        if (rows.size() != 1)
            return false;
        row = accessibility.extents(rows.first());
        return row.isValid();
    }));
    input.click(row.center());
    ASSERT_TRUE(
        waitFor([&] { return !accessibility.findShowing(*application, QStringLiteral("Add Application to Blacklist")); }));
    EXPECT_TRUE(waitForShowing(QStringLiteral("org.vextaro.E2eNotes")));

    // Privacy Mode's advanced sheet: a folder of application entries chosen in the folder
    // dialog.
    ASSERT_TRUE(press(QStringLiteral("Advanced")));
    ASSERT_TRUE(waitForShowing(QStringLiteral("Applications on Your System")));
    ASSERT_TRUE(click(QStringLiteral("Add Folder")));
    const auto appFolderField = waitForShowing(QStringLiteral("Directory:"), true);
    ASSERT_TRUE(appFolderField);
    ASSERT_TRUE(accessibility.setText(*appFolderField, appFolder));
    ASSERT_TRUE(press(QStringLiteral("Choose")));
    ASSERT_TRUE(waitForShowing(appFolder));
    ASSERT_TRUE(press(QStringLiteral("Done")));
    ASSERT_TRUE(
        waitFor([&] { return !accessibility.findShowing(*application, QStringLiteral("Applications on Your System")); }));

    // Documents: a folder to index, chosen in the folder dialog (not modal here).
    ASSERT_TRUE(click(QStringLiteral("Documents")));
    ASSERT_TRUE(waitForShowing(QStringLiteral("Indexed Directories")));
    ASSERT_TRUE(press(QStringLiteral("Add Folder")));
    const auto indexChooser = waitForShowing(QStringLiteral("Choose a directory to index for document search"));
    ASSERT_TRUE(indexChooser);
    const auto indexFolderField = accessibility.findShowing(*indexChooser, QStringLiteral("Directory:"), true);
    ASSERT_TRUE(indexFolderField);
    ASSERT_TRUE(accessibility.setText(*indexFolderField, documentsFolder));
    ASSERT_TRUE(press(QStringLiteral("Select Folder")));
    ASSERT_TRUE(waitForShowing(QStringLiteral("Remove ") + documentsFolder));

    // Quit and look at what was stored.
    stop();
    application.reset();
    const QJsonObject stored = storedPreferences();
    EXPECT_EQ(stored.value(QStringLiteral("walkthrough_completed")), QJsonValue(true));
    EXPECT_EQ(stored.value(QStringLiteral("FileDiscoveryRequestManager.AlwaysApproved")), QJsonValue(!*wasOn));
    EXPECT_EQ(stored.value(QStringLiteral("KeyboardShortcuts_floatingChat")), QJsonValue(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_EQ(stored.value(QStringLiteral("ReadFileRequestManager.ApprovedDirectories")),
              QJsonValue(QJsonArray{approvedFolder}));
    EXPECT_EQ(stored.value(QStringLiteral("app_directories")), QJsonValue(QJsonArray{appFolder}));
    EXPECT_EQ(stored.value(QStringLiteral("IndexingDirectories")), QJsonValue(QJsonArray{documentsFolder}));
    EXPECT_EQ(stored.value(QStringLiteral("bundle_id_blacklist")),
              QJsonValue(QJsonArray{QStringLiteral("org.vextaro.E2eNotes")}));

    // A restart is ready at once (settings open instead of onboarding) and shows the settings
    // as they were left.
    start();
    ASSERT_TRUE(waitFor([&] {
        application = accessibility.application(process.processId());
        return application.has_value();
    }));
    launchAction(QStringLiteral("--settings"));
    ASSERT_TRUE(waitForShowing(QStringLiteral("Vextaro \u2013 Settings")));
    EXPECT_FALSE(accessibility.findShowing(*application, QStringLiteral("Vextaro \u2013 Onboarding")));
    ASSERT_TRUE(click(QStringLiteral("File Access")));
    EXPECT_EQ(showingWith(searchSwitch, atspiChecked), !*wasOn);
    EXPECT_TRUE(waitForShowing(QStringLiteral("~/Projects")));
    ASSERT_TRUE(click(QStringLiteral("Privacy Mode")));
    EXPECT_TRUE(waitForShowing(QStringLiteral("org.vextaro.E2eNotes")));
    ASSERT_TRUE(click(QStringLiteral("Documents")));
    EXPECT_TRUE(waitForShowing(QStringLiteral("Remove ") + documentsFolder));

    // Log Out on the Profile tab: the browser ends the session and onboarding is back at its
    // welcome step.
    ASSERT_TRUE(click(QStringLiteral("Profile")));
    const qsizetype openedBefore = browser.opened.size();
    ASSERT_TRUE(press(QStringLiteral("Log Out")));
    ASSERT_TRUE(waitFor([&] { return browser.opened.size() > openedBefore; }));
    EXPECT_EQ(browser.opened.last().path(), QStringLiteral("/user_management/sessions/logout"));
    EXPECT_TRUE(waitForShowing(QStringLiteral("Already have an account? Sign in")));
}

// The desktop cannot open the sign-in page (xdg-open finds no browser): the application shows
// the page's address for the user to copy into a browser, and the sign-in goes on from there.
TEST_F(OnboardingEndToEnd, WhenNoBrowserOpensTheSignInAddressIsShownAndTheSignInStillCompletes)
{
    if (!loopbackIdentityPort())
        GTEST_SKIP() << "the build's identity service is not a local one";
    ASSERT_TRUE(accessibility.isConnected());
    openerStatus = 3;
    start();
    ASSERT_TRUE(press(QStringLiteral("Already have an account? Sign in")));

    const auto address = waitForShowing(QStringLiteral("Address"));
    ASSERT_TRUE(address) << "no address shown after the browser failed to open";
    QString shown;
    ASSERT_TRUE(waitFor([&] {
        shown = accessibility.text(*address);
        return !shown.isEmpty();
    }));
    const QUrl page(shown, QUrl::StrictMode);
    EXPECT_EQ(page.path(), QStringLiteral("/user_management/authorize")) << shown.toStdString();
    EXPECT_FALSE(QUrlQuery(page).queryItemValue(QStringLiteral("state")).isEmpty()) << shown.toStdString();
    EXPECT_TRUE(waitForShowing(QStringLiteral("Copy Address"), true));

    // The user pastes the address into a browser and signs in there: the walkthrough goes on,
    // and the address, no longer of use, goes away.
    browser.open(page);
    ASSERT_TRUE(waitFor([&] { return !browser.finalPages.isEmpty(); }));
    EXPECT_EQ(browser.buttonsPressed, QStringList{QStringLiteral("Sign in")});
    EXPECT_TRUE(browser.finalPages[0].contains("return to Vextaro")) << browser.finalPages[0].toStdString();
    EXPECT_TRUE(waitFor([&] {
        return !accessibility.findShowing(*application, QStringLiteral("Already have an account? Sign in"));
    })) << "still signed out";
    EXPECT_TRUE(waitFor([&] { return !accessibility.findShowing(*application, QStringLiteral("Copy Address")); }));
}
