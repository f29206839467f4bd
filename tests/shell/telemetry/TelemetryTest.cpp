#include "core/preferences/InMemoryPreferences.h"
#include "shell/telemetry/TelemetryClients.h"
#include "tests/support/ScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace vx;
using namespace std::chrono_literals;

namespace {

Json telemetryBody(const test::RecordedRequest& request)
{
    return Json::parse(request.body.toStdString());
}

// The items of Sentry envelopes: header line, then item header and payload pairs.
std::vector<Json> envelopeEvents(const QByteArray& body)
{
    const QList<QByteArray> lines = body.split('\n');
    std::vector<Json> events;
    for (qsizetype i = 2; i < lines.size(); i += 2)
        events.push_back(Json::parse(lines[i].toStdString()));
    return events;
}

// The events a launch sends for the crash records left in `folder`.
std::vector<Json> sentCrashEvents(const QString& folder)
{
    test::ScriptedHttpServer server;
    server.setHandler([](const test::RecordedRequest&) { return test::ScriptedResponse::json(200, "{}"); });
    SentryClient client(QStringLiteral("http://key@127.0.0.1:%1/7").arg(server.port()), QStringLiteral("test"),
                        QStringLiteral("0.1.0"), folder);
    client.sendPendingCrashRecords();
    client.flush(5s);
    std::vector<Json> events;
    for (const auto& request : server.requests())
        for (Json& event : envelopeEvents(request.body))
            events.push_back(std::move(event));
    return events;
}

} // namespace

TEST(TelemetryEndpoint, HttpsOrLoopbackOnly)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : {Case{"https://eu.i.posthog.com", true}, Case{"http://127.0.0.1:8790", true},
                          Case{"http://[::1]:9", true}, Case{"http://localhost:1", true}, Case{"http://example.com", false},
                          Case{"http://10.0.0.1", false}, Case{"ftp://127.0.0.1", false}, Case{"", false}})
        EXPECT_EQ(isAllowedTelemetryEndpoint(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

TEST(PostHogClient, SendsIdentityLifecycleAndScreensInBatches)
{
    test::ScriptedHttpServer server;
    server.setHandler([](const test::RecordedRequest&) { return test::ScriptedResponse::json(200, "{\"status\":1}"); });
    InMemoryPreferences preferences;
    {
        PostHogClient client(QStringLiteral("phc_key"), server.url(QStringLiteral("/")), preferences, QStringLiteral("1.0"));
        const QString anonymous = client.distinctId();
        client.applicationLaunched();
        client.flush(5s);
        client.identify(QStringLiteral("user_1"), Json{{"org_id", "org_9"}});
        client.registerSuperProperties(Json{{"org_id", "org_9"}});
        client.screen(QStringLiteral("settings"));
        client.flush(5s);
        client.reset();
        EXPECT_EQ(client.distinctId(), anonymous);
        client.capture(QStringLiteral("Application Backgrounded"));
        client.flush(5s);
    }
    // Events go as soon as they come, so how they are grouped into requests varies.
    std::vector<Json> events;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.path(), QByteArray("/batch/"));
        const Json body = telemetryBody(request);
        EXPECT_EQ(body["api_key"], "phc_key");
        for (const Json& item : body["batch"])
            events.push_back(item);
    }
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0]["event"], "Application Installed");
    EXPECT_EQ(events[1]["event"], "Application Opened");
    const std::string anonymous = events[0]["distinct_id"];

    EXPECT_EQ(events[2]["event"], "$identify");
    EXPECT_EQ(events[2]["distinct_id"], "user_1");
    EXPECT_EQ(events[2]["properties"]["$anon_distinct_id"], anonymous);
    EXPECT_EQ(events[2]["properties"]["$set"]["org_id"], "org_9");
    EXPECT_EQ(events[3]["event"], "$screen");
    EXPECT_EQ(events[3]["properties"]["$screen_name"], "settings");
    EXPECT_EQ(events[3]["properties"]["org_id"], "org_9");

    EXPECT_EQ(events[4]["distinct_id"], anonymous); // the same anonymous id after reset
    EXPECT_FALSE(events[4]["properties"].contains("org_id"));

    // The next launch of a new version: updated, same anonymous id.
    const size_t before = server.requests().size();
    PostHogClient next(QStringLiteral("phc_key"), server.url(QStringLiteral("/")), preferences, QStringLiteral("1.1"));
    next.applicationLaunched();
    next.flush(5s);
    std::vector<Json> later;
    const auto requests = server.requests();
    for (size_t i = before; i < requests.size(); ++i) {
        const Json body = telemetryBody(requests[i]);
        for (const Json& item : body["batch"])
            later.push_back(item);
    }
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0]["event"], "Application Updated");
    EXPECT_EQ(later[0]["properties"]["previous_version"], "1.0");
    EXPECT_EQ(later[0]["distinct_id"], anonymous);
    EXPECT_EQ(later[1]["event"], "Application Opened");
}

TEST(TelemetryClients, EmptyKeysOrPlainHttpToAnotherHostSendNothing)
{
    test::ScriptedHttpServer server;
    InMemoryPreferences preferences;
    PostHogClient analytics(QString(), server.url(QStringLiteral("/")), preferences, QStringLiteral("1.0"));
    analytics.applicationLaunched();
    analytics.flush(1s);
    SentryClient crashes(QString(), QStringLiteral("test"), QStringLiteral("1.0"), QString());
    crashes.captureError({QStringLiteral("d"), 1, QStringLiteral("x")});
    crashes.flush(1s);
    PostHogClient remote(QStringLiteral("phc_key"), QUrl(QStringLiteral("http://example.invalid")), preferences,
                         QStringLiteral("1.0"));
    EXPECT_FALSE(remote.isEnabled());
    EXPECT_FALSE(analytics.isEnabled());
    EXPECT_FALSE(crashes.isEnabled());
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(SentryClient, EnvelopeCarriesTheErrorAndOnlyTheSignedInUser)
{
    test::ScriptedHttpServer server;
    server.setHandler([](const test::RecordedRequest&) { return test::ScriptedResponse::json(200, "{}"); });
    const QString dsn = QStringLiteral("http://publickey@127.0.0.1:%1/42").arg(server.port());
    EXPECT_EQ(SentryClient::envelopeEndpoint(dsn),
              QUrl(QStringLiteral("http://127.0.0.1:%1/api/42/envelope/").arg(server.port())));
    EXPECT_FALSE(SentryClient::envelopeEndpoint(QStringLiteral("not a dsn")).isValid());

    SentryClient client(dsn, QStringLiteral("staging"), QStringLiteral("0.1.0"), QString());
    client.setUser(CrashReportingClient::User{QStringLiteral("user_1"), Json{{"org_id", "org_9"}, {"email", "a@b.c"}}});
    client.captureError({QStringLiteral("com.vextaro.Vextaro.updates"), 7, QStringLiteral("The feed is unreachable.")});
    client.flush(5s);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.path(), QByteArray("/api/42/envelope/"));
    EXPECT_TRUE(request.header("X-Sentry-Auth").contains("sentry_key=publickey"));
    const auto events = envelopeEvents(request.body);
    ASSERT_EQ(events.size(), 1u);
    const Json& event = events[0];
    EXPECT_EQ(event["environment"], "staging");
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "com.vextaro.Vextaro.updates");
    EXPECT_EQ(event["exception"]["values"][0]["value"], "The feed is unreachable.");
    EXPECT_EQ(event["user"], (Json{{"id", "user_1"}, {"org_id", "org_9"}}));
    EXPECT_FALSE(event.contains("server_name"));
}

TEST(SentryClient, ACrashRecordLeftByAChildIsSentAtTheNextLaunch)
{
    QTemporaryDir folder;
    for (const char* how : {"abort", "throw"}) {
        QProcess child;
        child.start(QStringLiteral(VX_CRASH_CHILD), {folder.path(), QLatin1String(how)});
        ASSERT_TRUE(child.waitForFinished(20000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << how;
    }
    // And a clean exit leaves nothing behind.
    QProcess clean;
    clean.start(QStringLiteral(VX_CRASH_CHILD), {folder.path(), QStringLiteral("exit")});
    ASSERT_TRUE(clean.waitForFinished(20000));
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.crash")}, QDir::Files).size(), 2);

    const std::vector<Json> events = sentCrashEvents(folder.path());
    ASSERT_EQ(events.size(), 2u);
    QStringList kinds;
    for (const Json& event : events) {
        EXPECT_EQ(event["level"], "fatal");
        kinds.push_back(QString::fromStdString(event["exception"]["values"][0]["type"].get<std::string>()) + ": "
                        + QString::fromStdString(event["exception"]["values"][0]["value"].get<std::string>()));
    }
    kinds.sort();
    EXPECT_EQ(kinds,
              (QStringList{"SIGABRT: The application was stopped by SIGABRT.", "Uncaught exception: std::runtime_error"}));
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("*.crash")}, QDir::Files).isEmpty());
}

TEST(SentryClient, ARecordUnderTheSameProcessIdIsKeptForTheNextLaunch)
{
    // Process ids come round again: an earlier crash's record under this launch's id is still
    // sent, and this launch's clean exit removes only its own record.
    QTemporaryDir folder;
    QProcess child;
    child.start(QStringLiteral(VX_CRASH_CHILD), {folder.path(), QStringLiteral("reused-pid")});
    ASSERT_TRUE(child.waitForFinished(20000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0);
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.crash")}, QDir::Files).size(), 1);

    const std::vector<Json> events = sentCrashEvents(folder.path());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["exception"]["values"][0]["type"], "SIGSEGV");
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("*.crash")}, QDir::Files).isEmpty());
}
