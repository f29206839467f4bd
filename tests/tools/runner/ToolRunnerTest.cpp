// The runner: every tool and outcome as the exact JSON the chat engine posts, on fake window
// and capture sources, real temporary files and the loopback server behind the shared client.

#include "core/json/JsonCoding.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/stores/PrivacyModeStore.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/tools/screen/FakeScreens.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/runner/ToolRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vx;
using vx::test::ScriptedResponse;
namespace Schemas = vx::Components::Schemas;

namespace {

Schemas::ToolInputAvailableChunk::Input toolInput(const std::string& text)
{
    return Schemas::ToolInputAvailableChunk::Input::decode(json::Decoder(json::parse(text)));
}

// The body the chat engine posts for a result.
Json postedBody(const std::optional<ToolOutputResult>& result)
{
    return Schemas::ToolOutputIn{Schemas::ToolOutputIn::ToolCall{QStringLiteral("call-1")}, *result}.toJson();
}

class ToolRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile file(folder.filePath(QStringLiteral("a.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
        file.close();
        windows.addWindow(1, QStringLiteral("W-1"), QStringLiteral("org.example.Editor"), QStringLiteral("Editor"),
                          QStringLiteral("Draft"));
        screens.state->windows[QStringLiteral("W-1")] = test::FakeScreens::image(10, 10);
        ToolServices services;
        services.captureScreenApprovals = &capture;
        services.fileDiscoveryApprovals = &discovery;
        services.readFileApprovals = &reading;
        services.windows = &windows;
        services.blacklist = &blacklist;
        services.scheduler = &scheduler;
        services.screenCapture = screens.environment();
        services.applyElementPatch = [](QString key, QString patch,
                                        QString) -> QCoro::Task<ToolResult<ApplyElementPatchOutput>> {
            if (patch == QLatin1String("bad"))
                co_return ToolResult<ApplyElementPatchOutput>::failure(
                    QStringLiteral("The patch format is invalid. Expected SEARCH/REPLACE blocks."));
            Q_UNUSED(key);
            co_return ToolResult<ApplyElementPatchOutput>::success(
                ApplyElementPatchOutput{json::ValueContainer(Json(true))});
        };
        runner.emplace(services);
    }

    // Runs a call whose approval (if any) is answered by `answer`.
    std::optional<ToolOutputResult> run(const std::string& input, const std::function<void()>& answer = {})
    {
        QCoro::Task<std::optional<ToolOutputResult>> task = runner->runToolCall(toolInput(input), QStringLiteral("call-1"));
        if (answer)
            answer();
        return test::resultOf(std::move(task));
    }

    QTemporaryDir folder;
    InMemoryPreferences preferences;
    test::VirtualScheduler scheduler;
    PrivacyModeStore blacklist{preferences};
    CaptureScreenRequestManager capture{preferences, scheduler};
    FileDiscoveryRequestManager discovery{preferences, scheduler};
    ReadFileRequestManager reading{preferences};
    test::FakeWindowSource windows;
    test::FakeScreens screens;
    std::optional<ToolRunner> runner;
};

} // namespace

TEST_F(ToolRunnerTest, EveryToolAndOutcomeAsPosted)
{
    const QString dir = folder.path();
    const std::string dirText = dir.toStdString();
    const std::string stamp = "1767225600000"; // the virtual clock's start, in milliseconds
    const auto approveOnce = [&] {
        capture.approve(QStringLiteral("call-1"), CaptureScreenApprovalMode::once());
        discovery.approve(QStringLiteral("call-1"), FileDiscoveryApprovalMode::once);
        reading.approve(QStringLiteral("call-1"), ReadFileApprovalMode::once());
    };
    const auto denyAll = [&] {
        capture.deny(QStringLiteral("call-1"));
        discovery.deny(QStringLiteral("call-1"));
        reading.deny(QStringLiteral("call-1"));
    };
    const struct {
        const char* what;
        std::string input;
        std::function<void()> answer;
        std::vector<ScriptedResponse> server;
        std::string posted;
    } cases[] = {
        {"patch applied",
         R"({"toolName":"applyElementPatch","input":{"elementKey":"E","patch":"p"}})",
         {},
         {},
         R"({"toolCallId":"call-1","toolName":"applyElementPatch","output":{"success":true}})"},
        {"patch failed",
         R"({"toolName":"applyElementPatch","input":{"elementKey":"E","patch":"bad"}})",
         {},
         {},
         R"({"toolCallId":"call-1","toolName":"applyElementPatch","errorText":"The patch format is invalid. Expected SEARCH/REPLACE blocks."})"},
        {"capture uploaded",
         R"({"toolName":"captureScreen","input":{"windowIds":["W-1"]}})",
         approveOnce,
         {ScriptedResponse::json(201, R"({"url":"https://files.example/w1"})")},
         R"({"toolCallId":"call-1","toolName":"captureScreen","output":{"result":[{"url":"https://files.example/w1","windowId":"W-1"}]}})"},
        {"capture denied",
         R"({"toolName":"captureScreen","input":{"allScreens":true}})",
         denyAll,
         {},
         R"({"toolCallId":"call-1","toolName":"captureScreen","errorText":"Screenshot was denied by user."})"},
        {"capture without target",
         R"({"toolName":"captureScreen","input":{"allScreens":1}})",
         approveOnce,
         {},
         R"({"toolCallId":"call-1","toolName":"captureScreen","errorText":"Invalid input"})"},
        {"files found",
         R"({"toolName":"findFiles","input":{"directory":")" + dirText + R"(","pattern":"*.txt"}})",
         approveOnce,
         {},
         ""},
        {"search denied",
         R"({"toolName":"findFiles","input":{"directory":"/","pattern":"*"}})",
         denyAll,
         {},
         R"({"toolCallId":"call-1","toolName":"findFiles","errorText":"File search was denied by user."})"},
        {"window contents",
         R"({"toolName":"getOnScreenWindowContents","input":{"windowId":"W-1","allWindows":true}})",
         {},
         {},
         R"({"toolCallId":"call-1","toolName":"getOnScreenWindowContents","output":{"result":"<window id=\"W-1\" appName=\"Editor\" bundleId=\"org.example.Editor\" title=\"Draft\"/>","timestamp":)"
             + stamp + "}}"},
        {"unknown window",
         R"({"toolName":"getOnScreenWindowContents","input":{"windowId":"nope"}})",
         {},
         {},
         R"({"toolCallId":"call-1","toolName":"getOnScreenWindowContents","errorText":"Could not find window with key nope"})"},
        {"no window asked",
         R"({"toolName":"getOnScreenWindowContents","input":{"allWindows":false}})",
         {},
         {},
         R"({"toolCallId":"call-1","toolName":"getOnScreenWindowContents","errorText":"Invalid input"})"},
        {"window list", R"({"toolName":"getOnScreenWindowList","input":{}})", {}, {}, ""},
        {"listing", R"({"toolName":"listDirectory","input":{"path":")" + dirText + R"("}})", approveOnce, {}, ""},
        {"listing missing",
         R"({"toolName":"listDirectory","input":{"path":"/no/such/folder"}})",
         approveOnce,
         {},
         R"({"toolCallId":"call-1","toolName":"listDirectory","errorText":"Directory does not exist: /no/such/folder"})"},
        {"file read",
         R"({"toolName":"readFile","input":{"path":")" + dirText + R"(/a.txt"}})",
         approveOnce,
         {ScriptedResponse::json(201, R"({"url":"https://files.example/a"})")},
         R"({"toolCallId":"call-1","toolName":"readFile","output":{"url":"https://files.example/a"}})"},
        {"read denied",
         R"({"toolName":"readFile","input":{"path":")" + dirText + R"(/a.txt"}})",
         denyAll,
         {},
         R"({"toolCallId":"call-1","toolName":"readFile","errorText":"File reading was denied by user."})"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        for (const ScriptedResponse& response : each.server)
            test::sharedAPIServer().enqueue(response);
        const std::optional<ToolOutputResult> result = run(each.input, each.answer);
        ASSERT_TRUE(result.has_value());
        const Json posted = postedBody(result);
        if (!each.posted.empty()) {
            EXPECT_EQ(posted, json::parse(each.posted)) << posted.dump();
            continue;
        }
        // Outputs that hold times and paths: the form, then the values that matter.
        EXPECT_TRUE(posted.contains("output")) << posted.dump();
        EXPECT_FALSE(posted.contains("errorText"));
    }
}

TEST_F(ToolRunnerTest, OutputsThatCarryPathsAndTimes)
{
    const auto found = postedBody(
        run(R"({"toolName":"findFiles","input":{"directory":")" + folder.path().toStdString() + R"(","pattern":"*.txt"}})",
            [&] { discovery.approve(QStringLiteral("call-1"), FileDiscoveryApprovalMode::once); }));
    ASSERT_EQ(found["output"]["files"].size(), 1u);
    EXPECT_EQ(found["toolName"], "findFiles");
    EXPECT_EQ(found["output"]["files"][0]["name"], "a.txt");
    EXPECT_EQ(found["output"]["files"][0]["size"], 5);
    EXPECT_EQ(found["output"]["files"][0]["path"], folder.filePath(QStringLiteral("a.txt")).toStdString());

    const auto list = postedBody(run(R"({"toolName":"getOnScreenWindowList","input":{}})"));
    EXPECT_EQ(list["toolName"], "getOnScreenWindowList");
    const std::string text = list["output"]["result"].get<std::string>();
    EXPECT_EQ(text.rfind("<screens>", 0), 0u) << text;
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
    EXPECT_NE(text.find("\n  <screen displayId=\"1\">"), std::string::npos) << text;
    EXPECT_DOUBLE_EQ(list["output"]["timestamp"].get<double>(), 1767225600000.0);
}

TEST_F(ToolRunnerTest, ServerToolsGiveNothing)
{
    EXPECT_FALSE(run(R"({"toolName":"searchDocuments","input":{"query":"x"}})").has_value());
    EXPECT_FALSE(run(R"({"toolName":"searchConversationHistory"})").has_value());
}

TEST_F(ToolRunnerTest, AWindowOfABlockedApplicationIsNotFound)
{
    blacklist.add(QStringLiteral("org.example.Editor"));
    const Json posted = postedBody(run(R"({"toolName":"getOnScreenWindowContents","input":{"windowId":"W-1"}})"));
    EXPECT_EQ(posted["errorText"], "Could not find window with key W-1");
}

TEST_F(ToolRunnerTest, CallsFinishEachOnItsOwn)
{
    QCoro::Task<std::optional<ToolOutputResult>> waiting = runner->runToolCall(
        toolInput(R"({"toolName":"readFile","input":{"path":"/etc/hostname"}})"), QStringLiteral("first"));
    const auto list = test::resultOf(
        runner->runToolCall(toolInput(R"({"toolName":"getOnScreenWindowList","input":{}})"), QStringLiteral("second")));
    ASSERT_TRUE(list && list->output);
    EXPECT_EQ(list->output->kind(), ToolOutputResult::Output::Case::getOnScreenWindowList);
    EXPECT_EQ(reading.pendingToolCallIds(), QStringList{QStringLiteral("first")});
    reading.deny(QStringLiteral("first"));
    const auto read = test::resultOf(std::move(waiting));
    ASSERT_TRUE(read && read->failure);
    EXPECT_EQ(read->failure->errorText, QStringLiteral("File reading was denied by user."));
}

// A runner made with nothing plugged in, as the application makes its own, edits with the
// real edit tool: an unknown element is not found, and nothing says the tool is missing.
TEST(ToolRunnerAsTheApplicationMakesIt, EditsWithTheRealEditTool)
{
    const ToolRunner runner;
    const auto result = test::resultOf(
        runner.runToolCall(toolInput(R"({"toolName":"applyElementPatch","input":{"elementKey":"no-such-element",)"
                                     R"("patch":"<<<<<<< SEARCH\ntwelve\n=======\nfourteen\n>>>>>>> REPLACE"}})"),
                           QStringLiteral("call-1")));
    ASSERT_TRUE(result && result->failure);
    EXPECT_EQ(result->failure->errorText,
              QStringLiteral("The target UI element could not be found. It may have disappeared since."));
}
