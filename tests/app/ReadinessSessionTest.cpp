// The executable with the real sign-in state (a private keyring) and the real accessibility
// layer (a private AT-SPI bus): not signed in, the onboarding window opens; signed in with
// access granted and the walkthrough completed, no window opens at launch.
#include "core/preferences/Preferences.h"
#include "signin/credentials/CredentialsManager.h"
#include "signin/records/Credentials.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <csignal>
#include <cstring>

using namespace vx;

namespace {

// Names of the viewable top-level windows of the display, through one connection kept open
// (a connection per poll could fill the server's client table under load).
QStringList viewableWindowNames()
{
    QStringList names;
    static xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return names;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto atom = [](const char* text) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(text), text), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    static const xcb_atom_t netWmName = atom("_NET_WM_NAME");
    static const xcb_atom_t utf8String = atom("UTF8_STRING");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable)
                continue;
            // The EWMH name, in UTF-8: titles carry characters beyond Latin-1 ("–").
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, children[i], netWmName, utf8String, 0, 256), nullptr);
            if (name)
                names.push_back(QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                                                  xcb_get_property_value_length(name)));
            free(name);
        }
        free(tree);
    }
    return names;
}

class ReadinessSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Accessibility switched on for the session, as the desktop's setting would.
        QDBusMessage enable =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        enable.setArguments(
            {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true))});
        QDBusConnection::sessionBus().call(enable);

        const QJsonObject info{
            {QStringLiteral("API_ORIGIN"), QStringLiteral("http://127.0.0.1:9")},
            {QStringLiteral("OAUTH_CLIENT_ID"), QStringLiteral("client_test")},
            {QStringLiteral("OAUTH_DOMAIN"), QStringLiteral("127.0.0.1:9")},
            {QStringLiteral("OAUTH_REDIRECT_URI"), QStringLiteral("http://127.0.0.1:9/callback")},
            {QStringLiteral("SENTRY_DSN"), QString()},
            {QStringLiteral("SENTRY_ENV"), QStringLiteral("test")},
            {QStringLiteral("POSTHOG_API_KEY"), QString()},
            {QStringLiteral("POSTHOG_HOST"), QStringLiteral("http://127.0.0.1:9")},
        };
        QFile file(folder.filePath(QStringLiteral("info.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(info).toJson());
    }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VEXTARO_INFO_FILE"), folder.filePath(QStringLiteral("info.json")));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(VX_APP_PATH), {});
        ASSERT_TRUE(process.waitForStarted());
    }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGTERM);
            // A ready application has its chat windows to take down as it quits.
            EXPECT_TRUE(process.waitForFinished(20000)) << "the application did not quit";
        }
    }

    QTemporaryDir folder;
    QProcess process;
};

} // namespace

TEST_F(ReadinessSession, NotSignedInTheOnboardingWindowOpens)
{
    start();
    EXPECT_TRUE(
        test::waitUntil([] { return viewableWindowNames().contains(QStringLiteral("Vextaro – Onboarding")); }, 60000));
}

TEST_F(ReadinessSession, SignedInGrantedAndCompletedTheChatFeatureRuns)
{
    CredentialsManager credentials(nullptr);
    ASSERT_TRUE(credentials.store(Credentials(QStringLiteral("access"), QStringLiteral("Bearer"), QStringLiteral("id"),
                                              QStringLiteral("refresh"), WallClock::now() + std::chrono::hours(1))));
    Preferences::shared().set(QStringLiteral("walkthrough_completed"), true);

    start();
    // Up once it listens for later launches.
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/com.vextaro.Vextaro.instance");
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(socket); }, 30000));
    // "All chats" reaches the chat feature, which exists only while the application is ready;
    // not ready, the request would open onboarding instead.
    const bool ready = test::waitUntil(
        [] {
            QProcess action;
            action.start(QStringLiteral(VX_APP_PATH), {QStringLiteral("--all-chats")});
            action.waitForFinished(10000);
            const QStringList names = viewableWindowNames();
            fprintf(stderr, "DEBUG exit=%d names=%s\n", action.exitCode(), qPrintable(names.join(QLatin1Char('|'))));
            return names.contains(QStringLiteral("Vextaro")) && !names.contains(QStringLiteral("Vextaro – Onboarding"));
        },
        30000);
    EXPECT_TRUE(ready);
}
