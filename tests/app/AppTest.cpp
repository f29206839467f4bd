// The vextaro executable: it reads its info file at launch and quits cleanly on a signal; as
// the handler of the sign-in's redirect scheme it hands the URL to the waiting instance.
#include "platform/webauth/linux/RedirectHandoffServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

QJsonObject completeInfo()
{
    return {
        {QStringLiteral("API_ORIGIN"), QStringLiteral("http://127.0.0.1:9")},
        {QStringLiteral("OAUTH_CLIENT_ID"), QStringLiteral("client_test")},
        {QStringLiteral("OAUTH_DOMAIN"), QStringLiteral("127.0.0.1:9")},
        {QStringLiteral("OAUTH_REDIRECT_URI"), QStringLiteral("http://127.0.0.1:9/callback")},
        {QStringLiteral("SENTRY_DSN"), QString()},
        {QStringLiteral("SENTRY_ENV"), QStringLiteral("test")},
        {QStringLiteral("POSTHOG_API_KEY"), QString()},
        {QStringLiteral("POSTHOG_HOST"), QStringLiteral("http://127.0.0.1:9")},
    };
}

class App : public ::testing::Test {
protected:
    void start(const QJsonObject& info)
    {
        const QString path = folder.filePath(QStringLiteral("info.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(info).toJson());
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VEXTARO_INFO_FILE"), path);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VX_APP_PATH), {});
        ASSERT_TRUE(process.waitForStarted());
    }

    QTemporaryDir folder;
    QProcess process;
};

} // namespace

TEST_F(App, StartsAndQuitsCleanlyOnSigterm)
{
    start(completeInfo());
    QByteArray output;
    while (!output.contains("[INFO] VextaroApp: running") && process.waitForReadyRead(10000))
        output += process.readAllStandardOutput();
    ASSERT_TRUE(output.contains("[INFO] VextaroApp: running")) << process.readAllStandardError().toStdString();

    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

TEST_F(App, StopsAtLaunchNamingAMissingOrMistypedKey)
{
    struct Case {
        const char* key;
        QJsonValue value; // undefined: removed
        const char* message;
    };
    const Case cases[] = {
        {"SENTRY_DSN", QJsonValue::Undefined, "\"SENTRY_DSN\" is missing or not a string"},
        {"API_ORIGIN", 8080, "\"API_ORIGIN\" is missing or not a string"},
        {"OAUTH_REDIRECT_URI", QStringLiteral("not a url"), "\"OAUTH_REDIRECT_URI\" is not a URL"},
        {"POSTHOG_HOST", QJsonValue::Undefined, "\"POSTHOG_HOST\" is missing or not a string"},
    };
    for (const Case& c : cases) {
        QJsonObject info = completeInfo();
        if (c.value.isUndefined())
            info.remove(QLatin1String(c.key));
        else
            info.insert(QLatin1String(c.key), c.value);
        start(info);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << c.key;
        EXPECT_TRUE(process.readAllStandardError().contains(c.message)) << c.key;
    }
}

TEST(AppRedirectHandoff, PassesTheURLToTheWaitingInstanceAndEnds)
{
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const QString url = QStringLiteral("vextaro-test://callback?code=c1&state=s1");
    const auto handOff = [&] {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VX_APP_PATH), {url});
        EXPECT_TRUE(process.waitForStarted());
        while (process.state() != QProcess::NotRunning)
            QTest::qWait(20);
        return std::make_pair(process.exitCode(), process.readAllStandardOutput());
    };

    // Nobody waits: refused, and the URL (it carries a code) is not printed.
    const auto [refusedCode, refusedOutput] = handOff();
    EXPECT_EQ(refusedCode, 1);
    EXPECT_TRUE(refusedOutput.contains("[WARNING] VextaroApp: No sign-in is waiting for this address."));
    EXPECT_FALSE(refusedOutput.contains("c1"));

    vx::RedirectHandoffServer waiting(QStringLiteral("vextaro-test"),
                                      runtime.filePath(QStringLiteral("com.vextaro.Vextaro.webauth")));
    ASSERT_TRUE(waiting.listen(nullptr));
    std::vector<QUrl> received;
    QObject::connect(&waiting, &vx::RedirectHandoffServer::redirected,
                     [&](const QUrl& redirect) { received.push_back(redirect); });
    const auto [code, output] = handOff();
    EXPECT_EQ(code, 0) << output.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 5000));
    EXPECT_EQ(received, std::vector<QUrl>{QUrl(url)});
}
