// The browser session with the desktop's own opener and real browsers: Debian's xdg-open and
// Firefox or Chromium (each run headless with a profile of the test's own), registered as the
// desktop's web browser the way their desktop entries register them. The browser is handed the
// private page, follows it to the identity provider (a scripted server on 127.0.0.1), which
// sends it back to the session's loopback listener.
#include "platform/webauth/linux/LinuxWebAuthenticator.h"
#include "tests/support/FreePort.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <csignal>

using namespace vx;
using namespace vx::test;

namespace {

struct Browser {
    const char* name;
    const char* program;
    // The command after the program, with PROFILE for a folder of its own.
    QStringList arguments;
};

// Registers `command` as the user's web browser: a desktop entry and the user's defaults, as
// the desktop's settings would write them. The entry runs a script that notes the browser's
// process (the test ends it) and the arguments the desktop gave it, and starts it in its own
// process group.
void registerBrowser(const QString& command, const QString& pidFile, const QString& argumentsFile, const QString& logFile)
{
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(applications);
    const QString launcher = applications + QStringLiteral("/test-browser.sh");
    QFile script(launcher);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + "'\nprintf '%s\\n' \"$@\" > '"
                 + QFile::encodeName(argumentsFile) + "'\nexec " + command.toUtf8() + " \"$@\" >'"
                 + QFile::encodeName(logFile) + "' 2>&1\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    QFile entry(applications + QStringLiteral("/test-browser.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Test browser\nExec=setsid " + QFile::encodeName(launcher)
                + " %u\nMimeType=text/html;application/xhtml+xml;x-scheme-handler/http;x-scheme-handler/https;\n");
    entry.close();
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
    QFile defaults(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[Default Applications]\ntext/html=test-browser.desktop\nx-scheme-handler/http=test-browser.desktop\n"
                   "x-scheme-handler/https=test-browser.desktop\n");
}

} // namespace

TEST(RealBrowser, FollowsThePrivatePageToTheProviderAndComesBack)
{
    const Browser browsers[] = {
        {"Firefox",
         "firefox-esr",
         {QStringLiteral("--headless"), QStringLiteral("--no-remote"), QStringLiteral("--profile"),
          QStringLiteral("PROFILE")}},
        {"Chromium",
         "chromium",
         {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
          QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=PROFILE")}},
    };
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty());
    int tried = 0;
    for (const Browser& browser : browsers) {
        SCOPED_TRACE(browser.name);
        const QString program = QStandardPaths::findExecutable(QLatin1String(browser.program));
        if (program.isEmpty())
            continue;
        ++tried;
        QTemporaryDir folder;
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("profile")));
        QStringList command{program};
        for (QString argument : browser.arguments)
            command << argument.replace(QLatin1String("PROFILE"), folder.filePath(QStringLiteral("profile")));
        const QString pidFile = folder.filePath(QStringLiteral("browser.pid"));
        const QString argumentsFile = folder.filePath(QStringLiteral("browser.arguments"));
        const QString logFile = folder.filePath(QStringLiteral("browser.log"));
        registerBrowser(command.join(QLatin1Char(' ')), pidFile, argumentsFile, logFile);

        // The identity provider sends the browser back with a code for the state it was sent.
        ScriptedHttpServer provider;
        const quint16 port = vx::test::freePort();
        const QUrl redirect(QStringLiteral("http://127.0.0.1:%1/callback").arg(port));
        provider.setHandler([redirect](const RecordedRequest& request) {
            if (request.path() != "/authorize")
                return ScriptedResponse::text(404, "");
            QUrl back = redirect;
            back.setQuery(QStringLiteral("code=real-code&state=")
                          + QUrlQuery(QString::fromLatin1(request.query())).queryItemValue(QStringLiteral("state")));
            ScriptedResponse response = ScriptedResponse::text(302, "");
            response.headers = {{"Location", back.toEncoded()}};
            return response;
        });
        const QUrl page = provider.url(QStringLiteral("/authorize?client_id=c&state=s-%2B1&code_challenge=cc"));

        LinuxWebAuthenticator authenticator({}, folder.filePath(QStringLiteral("handoff")));
        bool told = false;
        authenticator.setPageNotOpenedHandler([&](const QUrl&, QObject*) { told = true; });
        std::optional<QUrl> callback;
        std::exception_ptr error;
        bool ended = false;
        auto session = authenticator.makeSession(page, redirect, [&](std::optional<QUrl> url, std::exception_ptr e) {
            callback = std::move(url);
            error = std::move(e);
            ended = true;
        });
        session->start();
        const bool returned = waitUntil([&] { return ended || told; }, 60000);

        // The test started the browser (through the desktop's opener): it ends it.
        QFile pid(pidFile);
        if (pid.open(QIODevice::ReadOnly)) {
            const pid_t group = pid_t(pid.readAll().trimmed().toLongLong());
            if (group > 1) {
                ::kill(-group, SIGTERM);
                EXPECT_TRUE(waitUntil([group] { return ::kill(-group, 0) != 0; }, 30000)) << "the browser did not end";
            }
        }
        QFile log(logFile);
        log.open(QIODevice::ReadOnly);
        ASSERT_TRUE(returned) << "the browser never came back; it wrote:\n" << log.readAll().right(3000).toStdString();
        EXPECT_FALSE(told);
        EXPECT_FALSE(error);
        ASSERT_TRUE(callback);
        EXPECT_EQ(callback->query(), QStringLiteral("code=real-code&state=s-%2B1"));
        // The browser's command line, which every local user can read, carries neither the
        // sign-in's state nor its proof-key challenge.
        QFile arguments(argumentsFile);
        ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
        const QByteArray given = arguments.readAll();
        EXPECT_FALSE(given.contains("s-%2B1") || given.contains("code_challenge")) << given.toStdString();
        ASSERT_FALSE(provider.requests().empty());
        EXPECT_EQ(provider.requests()[0].target, "/authorize?client_id=c&state=s-%2B1&code_challenge=cc");
    }
    if (tried == 0)
        GTEST_SKIP() << "neither Firefox nor Chromium is installed";
}
