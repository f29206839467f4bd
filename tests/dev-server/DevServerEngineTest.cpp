// The chat engine against the development server, end to end: the process's API client
// pointed at an in-process server, the client tools plugged in as the engine's tool runner
// over our fixture application (a private display, a window manager and the accessibility
// bus), and the approvals answered as the user would.
//
// The server plays the slow-stream fault on every answer, so that an answer is still running
// when the test aborts it or sends again.

#include "api/client/Api.h"
#include "app/chat/ClientToolsRunner.h"
#include "chat/client/ToolCallRunner.h"
#include "chat/conversation/ChatViewModel.h"
#include "context/access/ElementHelpers.h"
#include "context/monitor/UIMonitor.h"
#include "core/ids/ObjectId.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Scheduler.h"
#include "core/stores/PrivacyModeStore.h"
#include "dev-server/server/DevServer.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/accessibility/linux/X11Workspace.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"
#include "tests/fixtures/window-manager/WindowManager.h"
#include "tests/support/TaskResults.h"
#include "tests/support/WaitUntil.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/screen/ScreenTools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <optional>

using namespace vx;
using vx::test::A11yFixture;

namespace {

const QString kEngineFixtureId = QStringLiteral("com.vextaro.tests.A11yFixture");

bool engineWaitLong(const std::function<bool()>& done)
{
    return test::waitUntil(done, 30000);
}

// The in-process server behind the shared API client, with a token it issued.
class EngineServerEnvironment : public ::testing::Environment {
public:
    static devserver::DevServer* server;

    void SetUp() override
    {
        // Made on the main thread, so that the API's background thread keeps no random state.
        installationId();
        devserver::DevServerOptions options;
        options.faults.insert(devserver::Fault::slowStream);
        options.slowPaceMs = 100;
        server = new devserver::DevServer(options);
        ASSERT_TRUE(server->isListening());
        info_ = std::make_unique<QTemporaryFile>();
        ASSERT_TRUE(info_->open());
        info_->write(
            QStringLiteral(R"({"API_ORIGIN":"%1"})").arg(server->apiOrigin().toString(QUrl::StripTrailingSlash)).toUtf8());
        info_->flush();
        qputenv("VEXTARO_INFO_FILE", info_->fileName().toLocal8Bit());
        const QString token = server->mintAccessToken();
        tokenProvider_.emplace(API::installAccessTokenProvider([token]() -> QCoro::Task<QString> { co_return token; }));
    }
    void TearDown() override
    {
        tokenProvider_.reset();
        delete server;
        server = nullptr;
    }

private:
    std::unique_ptr<QTemporaryFile> info_;
    std::optional<API::AccessTokenProviderInstall> tokenProvider_;
};

devserver::DevServer* EngineServerEnvironment::server = nullptr;
const auto* const engineEnvironment = ::testing::AddGlobalTestEnvironment(new EngineServerEnvironment);

// The application's tool runner, watched: how often the engine called it and on which thread.
class WatchedToolsRunner final : public ToolCallRunner {
public:
    explicit WatchedToolsRunner(ToolServices services) : runner_(std::move(services)) {}

    QCoro::Task<std::optional<Result>> runToolCall(Input input, QString toolCallId) override
    {
        ranOnGuiThread = ranOnGuiThread && QThread::currentThread() == qApp->thread();
        ++calls;
        co_return co_await runner_.runToolCall(std::move(input), std::move(toolCallId));
    }

    bool ranOnGuiThread = true;
    int calls = 0;

private:
    ClientToolsRunner runner_;
};

AtSpiAccessibility& engineAccessibility()
{
    static auto* instance = new AtSpiAccessibility(WindowServer::shared(), 5000);
    return *instance;
}

X11Workspace& engineWorkspace()
{
    static auto* instance = new X11Workspace(WindowServer::shared(), engineAccessibility());
    return *instance;
}

QString engineTextOf(const API::ChatMessage& message)
{
    QString text;
    for (const auto& part : message.parts)
        if (const auto* textPart = part.getIf<ChatMessagePartKind::text>())
            text += textPart->text.toString();
    return text;
}

QStringList engineErrorTexts(const ChatViewModel& model)
{
    QStringList texts;
    for (const auto& error : model.errors())
        texts.append(error.cause.localizedDescription);
    return texts;
}

// The snapshots a view model shows, as texts, and whether each arrived on the GUI thread.
struct SnapshotLog {
    QStringList texts;
    bool allOnGuiThread = true;

    void watch(ChatViewModel* model)
    {
        QObject::connect(model, &ChatViewModel::snapshotChanged, model, [this, model] {
            allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
            if (model->snapshot())
                texts.append(engineTextOf(*model->snapshot()));
        });
    }
};

class DevServerEngineTest : public ::testing::Test {
protected:
    // The display, the window manager, the fixture and the UI monitor, once for the binary.
    struct Desktop {
        test::WindowManager manager;
        A11yFixture fixture;
        InMemoryPreferences preferences;
        PrivacyModeStore blacklist{preferences};
        UIMonitor monitor{engineAccessibility(), engineWorkspace(), Scheduler::system(), blacklist};
        MonitorWindowSource source{monitor, WindowServer::shared(), blacklist};
        ReadFileRequestManager readFiles{preferences};
    };
    static Desktop* desktop;

    static void SetUpTestSuite()
    {
        A11yFixture::installDesktopEntry(kEngineFixtureId, QStringLiteral("A11y Fixture"));
        engineWorkspace();
        desktop = new Desktop;
        ASSERT_TRUE(desktop->manager.isReady());
        ASSERT_TRUE(desktop->fixture.isReady());
        ASSERT_TRUE(engineWaitLong([] {
            return bool(test::resultOf(engineAccessibility().applicationElement(desktop->fixture.processIdentifier())));
        }));
        desktop->monitor.start();
        const QString key = base36(quint64(desktop->fixture.processIdentifier())) + u'-'
                            + base36(engineAccessibility().processStartTime(desktop->fixture.processIdentifier())) + u'-'
                            + QString::number(desktop->fixture.windowId());
        const auto traversed = [key] {
            const auto found = desktop->monitor.findWindow(key);
            return found && found->first.traversed && !desktop->monitor.isTraversing();
        };
        for (int attempt = 0; attempt < 5 && !traversed(); ++attempt) {
            ASSERT_TRUE(desktop->fixture.command(QStringLiteral("activate main")));
            engineWaitLong(traversed);
            desktop->monitor.monitorFrontmostApplication();
        }
        ASSERT_TRUE(traversed());
    }

    static void TearDownTestSuite()
    {
        if (!desktop)
            return;
        desktop->monitor.stop();
        test::waitUntil([] { return desktop->monitor.isIdle(); }, 10000);
        delete desktop;
        desktop = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(desktop);
        ToolServices services;
        services.windows = &desktop->source;
        services.blacklist = &desktop->blacklist;
        services.readFileApprovals = &desktop->readFiles;
        services.scheduler = &Scheduler::system();
        tools = std::make_shared<WatchedToolsRunner>(services);
        environment.toolRunner = tools;
        environment.input.onScreenWindows = [](bool) { return OnScreenWindows::DisplayMap(); };
        model = test::resultOf(ChatViewModel::initNewConversation(environment));
        ASSERT_TRUE(model);
        ASSERT_TRUE(engineWaitLong([&] { return !model->isLoadingHistory(); }));
        snapshots.watch(model.get());
    }

    // Starts sending the text as the composer would; the answer streams in the background.
    QCoro::Task<bool> startSending(const QString& text)
    {
        model->input().setText(text);
        return model->submit();
    }

    // The answer's text once the send ended, from the history.
    QString finalAnswer() const { return model->history().empty() ? QString() : engineTextOf(model->history().back()); }

    std::shared_ptr<WatchedToolsRunner> tools;
    ChatEnvironment environment{.api = API::sharedClient()};
    std::shared_ptr<ChatViewModel> model;
    SnapshotLog snapshots;
};

DevServerEngineTest::Desktop* DevServerEngineTest::desktop = nullptr;

TEST_F(DevServerEngineTest, AMessageIsAnsweredByAStreamOfSnapshots)
{
    EXPECT_TRUE(test::resultOf(startSending(QStringLiteral("Hello there"))));
    ASSERT_EQ(model->history().size(), 2u);
    EXPECT_EQ(engineTextOf(model->history()[0]), QStringLiteral("Hello there"));
    EXPECT_EQ(model->history()[1].role, ChatMessageRole::assistant);
    const QString answer = finalAnswer();
    EXPECT_TRUE(answer.startsWith(QStringLiteral("This is the development server. You wrote: \"Hello there\".")))
        << answer.toStdString();
    EXPECT_FALSE(model->snapshot());
    EXPECT_FALSE(model->pending());
    EXPECT_TRUE(model->errors().empty());

    // The text grew over several snapshots, each a prefix of the next, all on the GUI thread.
    EXPECT_TRUE(snapshots.allOnGuiThread);
    QStringList distinct;
    for (const QString& text : snapshots.texts)
        if (!text.isEmpty() && (distinct.isEmpty() || distinct.last() != text))
            distinct.append(text);
    EXPECT_GE(distinct.size(), 3) << distinct.join(QStringLiteral(" | ")).toStdString();
    for (int index = 1; index < distinct.size(); ++index)
        EXPECT_TRUE(distinct[index].startsWith(distinct[index - 1]));
    ASSERT_FALSE(distinct.isEmpty());
    EXPECT_EQ(distinct.last(), answer);
}

TEST_F(DevServerEngineTest, TheWindowListToolRunsOnTheFixtureAndTheAnswerContinuesWithIt)
{
    EXPECT_TRUE(test::resultOf(startSending(QStringLiteral("Which windows are open?"))));
    EXPECT_EQ(tools->calls, 1);
    EXPECT_TRUE(tools->ranOnGuiThread);
    EXPECT_TRUE(model->errors().empty()) << engineErrorTexts(*model).join(QStringLiteral("; ")).toStdString();
    const QString answer = finalAnswer();
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Let me use getOnScreenWindowList for that."))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("I can see these windows: "))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("Fixture Window"))) << answer.toStdString();

    // Read back from the server, the answer keeps its tool call as a tool part.
    ASSERT_TRUE(test::resultOf(model->loadHistory()));
    ASSERT_EQ(model->history().size(), 2u);
    QStringList toolNames;
    for (const auto& part : model->history().back().parts) {
        EXPECT_NE(part.kind(), ChatMessagePartKind::invalid);
        if (const auto* tool = part.toolPart())
            toolNames.append(tool->toolName);
    }
    EXPECT_EQ(toolNames, QStringList{QStringLiteral("getOnScreenWindowList")});
}

TEST_F(DevServerEngineTest, AReadFileCallWaitsForTheUserWhoApprovesOrDenies)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = QDir(folder.path()).filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("meeting at noon\n");
    file.close();

    struct Case {
        bool approve;
        const char* outcome;
    };
    for (const Case& step : {Case{true, "I have read the file; it was uploaded to "},
                             Case{false, "The tool readFile failed: File reading was denied by user."}}) {
        SCOPED_TRACE(step.approve ? "approved" : "denied");
        QCoro::Task<bool> sending = startSending(QStringLiteral("Please read the file ") + path);
        ASSERT_TRUE(engineWaitLong([&] { return !desktop->readFiles.pendingToolCallIds().isEmpty(); }));
        // The answer waits for the user; nothing continues meanwhile.
        const QString callId = desktop->readFiles.pendingToolCallIds().first();
        const auto request = desktop->readFiles.pendingRequest(callId);
        ASSERT_TRUE(request);
        EXPECT_TRUE(model->isLoadingResponse());
        if (step.approve)
            desktop->readFiles.approve(callId, ReadFileApprovalMode::once());
        else
            desktop->readFiles.deny(callId);
        EXPECT_TRUE(test::resultOf(std::move(sending)));
        EXPECT_TRUE(model->errors().empty()) << engineErrorTexts(*model).join(QStringLiteral("; ")).toStdString();
        const QString answer = finalAnswer();
        EXPECT_TRUE(answer.startsWith(QStringLiteral("Let me use readFile for that."))) << answer.toStdString();
        const qsizetype at = answer.indexOf(QLatin1String(step.outcome));
        ASSERT_GE(at, 0) << answer.toStdString();

        if (step.approve) {
            // The file went up through the server's upload and is served back as it was.
            QString url = answer.mid(at + qsizetype(qstrlen(step.outcome))).trimmed();
            if (url.endsWith(u'.'))
                url.chop(1);
            QNetworkAccessManager network;
            QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
            ASSERT_TRUE(engineWaitLong([&] { return reply->isFinished(); }));
            EXPECT_EQ(reply->error(), QNetworkReply::NoError) << url.toStdString();
            EXPECT_EQ(reply->readAll(), QByteArray("meeting at noon\n"));
            reply->deleteLater();
        }
    }
    EXPECT_EQ(tools->calls, 2);
    EXPECT_TRUE(desktop->readFiles.pendingToolCallIds().isEmpty());
}

TEST_F(DevServerEngineTest, ASlowAnswerRefusesASecondSendAndStopsWhenAborted)
{
    QCoro::Task<bool> sending = startSending(QStringLiteral("Tell me a long story"));
    ASSERT_TRUE(engineWaitLong([&] { return model->snapshot() && !engineTextOf(*model->snapshot()).isEmpty(); }));

    // Another view of the same conversation sends while the answer runs: the server refuses.
    const auto other = ChatViewModel::make(model->conversationId(), environment);
    ASSERT_TRUE(engineWaitLong([&] { return !other->isLoadingHistory(); }));
    other->input().setText(QStringLiteral("And another"));
    EXPECT_FALSE(test::resultOf(other->submit()));
    EXPECT_EQ(engineErrorTexts(*other),
              QStringList{QStringLiteral("Error while sending message: A response is already in progress")});
    EXPECT_EQ(other->input().text(), QStringLiteral("And another"));
    ASSERT_TRUE(model->isLoadingResponse()) << "the answer ended before the second send";

    EXPECT_TRUE(test::resultOf(model->abortMessage()));
    test::resultOf(std::move(sending));
    EXPECT_FALSE(model->isLoadingResponse());
    EXPECT_TRUE(model->errors().empty()) << engineErrorTexts(*model).join(QStringLiteral("; ")).toStdString();
    // The answer stopped part way: what had streamed stays, the rest never came.
    ASSERT_EQ(model->history().size(), 2u);
    const QString stopped = finalAnswer();
    EXPECT_FALSE(stopped.isEmpty());
    EXPECT_FALSE(stopped.contains(QStringLiteral("search documents to see a tool call."))) << stopped.toStdString();

    // The conversation takes the next message.
    other->input().setText(QStringLiteral("Again"));
    EXPECT_TRUE(test::resultOf(other->submit())) << engineErrorTexts(*other).join(QStringLiteral("; ")).toStdString();
}

} // namespace
