// The capture tool: approval before permission, the targets of the input, the items in
// their order, and the images as they reach the loopback server.

#include "core/preferences/InMemoryPreferences.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/tools/screen/FakeScreens.h"
#include "tools/approvals/ApprovalManagers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

using namespace vx;
using vx::test::ScriptedResponse;
using CaptureInput = Components::Schemas::ToolCaptureScreenInput::InputPayload;
using CaptureItem = CaptureScreenOutput::ResultPayloadPayload;

namespace {

class CaptureScreenTest : public ::testing::Test {
protected:
    void SetUp() override { preferences.set(QStringLiteral("CaptureScreenRequestManager.AlwaysApproved"), true); }

    ToolResult<CaptureScreenOutput> capture(CaptureInput input)
    {
        return test::resultOf(runCaptureScreen(std::move(input), QStringLiteral("cap"), approvals, screens.environment()));
    }
    std::vector<test::RecordedRequest> uploadsOf(CaptureInput input, ToolResult<CaptureScreenOutput>& result)
    {
        const std::size_t before = test::sharedRequestCount();
        result = capture(std::move(input));
        return test::sharedRequestsSince(before);
    }

    InMemoryPreferences preferences;
    test::VirtualScheduler scheduler;
    CaptureScreenRequestManager approvals{preferences, scheduler};
    test::FakeScreens screens;
};

int jpegFirstQuantisationValue(const QByteArray& jpeg)
{
    const qsizetype marker = jpeg.indexOf("\xFF\xDB");
    return marker < 0 || marker + 5 >= jpeg.size() ? -1 : static_cast<unsigned char>(jpeg[marker + 5]);
}

} // namespace

TEST_F(CaptureScreenTest, WindowsFailuresFirstThenUploadsUnderTheirNames)
{
    screens.state->windows[QStringLiteral("W-1")] = test::FakeScreens::image(4096, 1024);
    test::sharedAPIServer().enqueue(ScriptedResponse::json(201, R"({"url":"https://files.example/w1"})"));
    CaptureInput input;
    input.windowIds = std::vector<QString>{QStringLiteral("W-1"), QStringLiteral("unknown")};
    input.displayIds = std::vector<qint64>{1};
    ToolResult<CaptureScreenOutput> result = ToolResult<CaptureScreenOutput>::failure({});
    const auto requests = uploadsOf(input, result);
    ASSERT_TRUE(result.isSuccess()) << result.failureText()->toStdString();
    const auto& items = result.output()->result;
    ASSERT_EQ(items.size(), 2u);
    ASSERT_TRUE(items[0].windowFailed);
    EXPECT_EQ(items[0].windowFailed->windowId, QStringLiteral("unknown"));
    EXPECT_EQ(items[0].windowFailed->error, QStringLiteral("Window not found"));
    ASSERT_TRUE(items[1].windowCaptured);
    EXPECT_EQ(items[1].windowCaptured->url, QStringLiteral("https://files.example/w1"));
    EXPECT_EQ(items[1].windowCaptured->windowId, QStringLiteral("W-1"));
    EXPECT_TRUE(screens.state->displaysAsked.isEmpty());

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, QByteArray("/desktop/v1/upload/window_W-1.jpeg"));
    QBuffer buffer;
    buffer.setData(requests[0].body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.read().size(), QSize(2048, 512));
    EXPECT_EQ(jpegFirstQuantisationValue(requests[0].body), 6); // quality 80
}

TEST_F(CaptureScreenTest, DisplayNumbersOutsideTheirRangeAreNotPassedOn)
{
    screens.state->displays[1] = test::FakeScreens::image(64, 48);
    test::sharedAPIServer().enqueue(ScriptedResponse::json(201, R"({"url":"https://files.example/d1"})"));
    CaptureInput input;
    input.displayIds = std::vector<qint64>{-1, 1, 4294967296};
    ToolResult<CaptureScreenOutput> result = ToolResult<CaptureScreenOutput>::failure({});
    const auto requests = uploadsOf(input, result);
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(screens.state->displaysAsked, QList<quint32>{1});
    const auto& items = result.output()->result;
    ASSERT_EQ(items.size(), 3u);
    const QString notFound = CaptureDisplayError::notFound().localizedDescription();
    EXPECT_EQ(items[0].displayFailed, (CaptureItem::DisplayFailed{notFound, -1}));
    EXPECT_EQ(items[1].displayFailed, (CaptureItem::DisplayFailed{notFound, 4294967296}));
    EXPECT_EQ(items[2].displayCaptured, (CaptureItem::DisplayCaptured{QStringLiteral("https://files.example/d1"), 1}));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, QByteArray("/desktop/v1/upload/display_1.jpeg"));
}

TEST_F(CaptureScreenTest, TargetsAndInvalidInputs)
{
    screens.state->displays[1] = test::FakeScreens::image(8, 8);
    screens.state->displays[2] = test::FakeScreens::image(8, 8);
    CaptureInput emptyWindows;
    emptyWindows.windowIds = std::vector<QString>{};
    EXPECT_TRUE(capture(emptyWindows).output()->result.empty());
    CaptureInput emptyDisplays;
    emptyDisplays.displayIds = std::vector<qint64>{};
    EXPECT_TRUE(capture(emptyDisplays).output()->result.empty());

    for (const Json& notTrue : {Json("true"), Json(false), Json(1)}) {
        CaptureInput input;
        input.allScreens = json::ValueContainer(notTrue);
        EXPECT_EQ(*capture(input).failureText(), QStringLiteral("Invalid input")) << notTrue.dump();
    }
    EXPECT_EQ(*capture(CaptureInput{}).failureText(), QStringLiteral("Invalid input"));

    CaptureInput all;
    all.allScreens = json::ValueContainer(Json(true));
    test::sharedAPIServer().enqueue(ScriptedResponse::json(201, R"({"url":"https://files.example/a"})"));
    test::sharedAPIServer().enqueue(ScriptedResponse::json(503, R"("RATE_LIMIT")"));
    const auto both = capture(all);
    ASSERT_TRUE(both.isSuccess());
    ASSERT_EQ(both.output()->result.size(), 2u);
    int uploaded = 0, failed = 0;
    for (const CaptureItem& item : both.output()->result) {
        uploaded += item.displayCaptured.has_value();
        if (item.displayFailed) {
            ++failed;
            EXPECT_EQ(item.displayFailed->error, QStringLiteral("Upload failed: Rate limit exceeded"));
        }
    }
    EXPECT_EQ(uploaded, 1);
    EXPECT_EQ(failed, 1);

    CaptureInput app;
    app.bundleId = QStringLiteral("org.example.Missing");
    EXPECT_EQ(*capture(app).failureText(), QStringLiteral("App not found or has no windows"));
    screens.state->unavailable = QStringLiteral("no display");
    EXPECT_EQ(*capture(all).failureText(), QStringLiteral("Screen capture is unavailable: no display"));
}

TEST_F(CaptureScreenTest, ApprovalComesBeforeThePermission)
{
    preferences.set(QStringLiteral("CaptureScreenRequestManager.AlwaysApproved"), false);
    CaptureInput all;
    all.allScreens = json::ValueContainer(Json(true));

    screens.state->granted = false;
    QCoro::Task<ToolResult<CaptureScreenOutput>> approved =
        runCaptureScreen(all, QStringLiteral("a"), approvals, screens.environment());
    ASSERT_EQ(approvals.pendingToolCallIds(), QStringList{QStringLiteral("a")});
    approvals.approve(QStringLiteral("a"), CaptureScreenApprovalMode::once());
    EXPECT_EQ(*test::resultOf(std::move(approved)).failureText(),
              QStringLiteral("Screen recording permission not granted."));
    EXPECT_EQ(screens.state->accessRequests, 1);

    screens.state->granted = true;
    QCoro::Task<ToolResult<CaptureScreenOutput>> refused =
        runCaptureScreen(all, QStringLiteral("b"), approvals, screens.environment());
    approvals.deny(QStringLiteral("b"));
    EXPECT_EQ(*test::resultOf(std::move(refused)).failureText(), QStringLiteral("Screenshot was denied by user."));
    EXPECT_EQ(screens.state->captures, 0);
}
