// The floating panel: the placement rules in y-up coordinates and their conversion from Qt's
// screens (a second screen, a 2× screen), and the controller's show and hide cases in virtual
// time with real conversations against the loopback server.

#include "api/client/Api.h"
#include "chat-ui/common/CircularIconButton.h"
#include "chat-ui/composer/MessageComposer.h"
#include "chat-ui/floating/FloatingChat.h"
#include "chat-ui/floating/FloatingComposer.h"
#include "chat-ui/floating/FloatingPlacement.h"
#include "chat-ui/lists/MessageListView.h"
#include "chat-ui/parts/ReasoningPartView.h"
#include "chat-ui/tools/ToolControls.h"
#include "chat-ui/tools/ToolPartViews.h"
#include "core/preferences/InMemoryPreferences.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "core/json/JsonCoding.h"
#include "platform/x11/linux/XcbWindowServer.h"
#include "tests/chat/ChatRouter.h"
#include "tests/fixtures/window-manager/WindowManager.h"
#include "ui/views/SmallViews.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/TaskResults.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/X11Properties.h"
#include "tools/approvals/ApprovalManagers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <xcb/xcb.h>

#include <chrono>
#include <cstring>

using namespace vx;
using namespace vx::chatui;
using namespace std::chrono_literals;
using vx::test::ScriptedResponse;

namespace {

TEST(FloatingPlacement, FollowsTheRoomAroundTheTargetWithinTheMargins)
{
    const PlacementScreen wide{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}};
    const PlacementScreen small{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
    const PlacementScreen tiny{{0, 0, 500, 800}, {0, 0, 500, 800}};
    const PlacementScreen second{{1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
    struct Case {
        const char* name;
        QRectF target;
        QList<PlacementScreen> screens;
        QPointF expected;
    };
    const Case cases[] = {
        {"more room right and above", {600, 400, 200, 20}, {wide}, {800, 200}},
        {"upper bound below the lower one", {600, 400, 200, 20}, {small}, {800, 50}},
        {"equal room sideways goes left", {935, 400, 50, 20}, {wide}, {485, 200}},
        {"equal room up and down goes below", {600, 515, 200, 20}, {wide}, {800, 50}},
        {"mouse near the right edge", {1900, 100, 0, 0}, {wide}, {1420, 100}},
        {"a screen too small: the lower bounds win", {100, 100, 0, 0}, {tiny}, {50, 50}},
        {"straddling two screens: the main one", {1900, 400, 100, 20}, {wide, second}, {1420, 200}},
        {"wholly on the second screen", {2500, 400, 100, 20}, {wide, second}, {2600, 230}},
    };
    for (const Case& c : cases) {
        const QRectF frame = placementFrame(c.target, c.screens, 0);
        EXPECT_EQ(frame.topLeft(), c.expected) << c.name;
        EXPECT_EQ(frame.size(), QSizeF(450, 800)) << c.name;
    }
    // No screen at all: the panel starts at the target.
    EXPECT_EQ(placementFrame({10, 20, 0, 0}, {}, std::nullopt), QRectF(10, 20, 450, 800));
}

TEST(FloatingPlacement, ConvertsQtsScreensAndTheAccessibilityFrame)
{
    // A panel along the top of the primary screen; the second screen to its right, shorter.
    const QList<ScreenArea> screens = {
        {{0, 0, 1920, 1080}, {0, 30, 1920, 1050}, 1.0},
        {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1.0},
    };
    // (600, 400, 200, 20) in y-up about the primary screen's bottom edge.
    EXPECT_EQ(panelGeometry({600, 660, 200, 20}, screens, 0), QRectF(800, 80, 450, 800));
    // On the second screen the panel keeps 50 from its bottom edge.
    EXPECT_EQ(panelGeometry({2500, 500, 100, 20}, screens, 0), QRectF(2600, 174, 450, 800));

    const QList<ScreenArea> mixed = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0},
        {{1920, 0, 1280, 720}, {1920, 0, 1280, 720}, 2.0},
    };
    EXPECT_EQ(logicalFromDevicePixels({2920, 400, 200, 40}, mixed), QRectF(2420, 200, 100, 20));
    EXPECT_EQ(logicalFromDevicePixels({100, 100, 10, 10}, mixed), QRectF(100, 100, 10, 10));
}

TEST(FloatingComposerGlow, DrawsTheOutlineThenFadesItAndTheGlow)
{
    const ComposerGlow start = composerGlowAt(0.1);
    EXPECT_EQ(start.lineProgress, 0);
    EXPECT_EQ(start.shadowOpacity, 0);
    EXPECT_EQ(start.lineOpacity, 1);
    const ComposerGlow drawn = composerGlowAt(0.6);
    EXPECT_DOUBLE_EQ(drawn.lineProgress, 1);
    EXPECT_DOUBLE_EQ(drawn.shadowOpacity, 1);
    EXPECT_DOUBLE_EQ(drawn.lineOpacity, 1);
    const ComposerGlow fading = composerGlowAt(1.0);
    EXPECT_GT(fading.lineOpacity, 0);
    EXPECT_LT(fading.lineOpacity, 1);
    EXPECT_GT(fading.shadowOpacity, 0);
    EXPECT_LT(fading.shadowOpacity, 1);
    const ComposerGlow gone = composerGlowAt(1.5);
    EXPECT_DOUBLE_EQ(gone.lineOpacity, 0);
    EXPECT_DOUBLE_EQ(gone.shadowOpacity, 0);
}

// A windowed chat that only records what the panel asks of it.
struct FloatingFakeWindowed final : WindowedChatController {
    explicit FloatingFakeWindowed(std::shared_ptr<ConversationsViewModel> list) : list(std::move(list)) {}
    bool isPresented() const override { return presented; }
    void setPresented(bool value) override { presented = value; }
    void present(std::shared_ptr<ChatViewModel>) override { presented = true; }
    ConversationsViewModel& conversations() override { return *list; }
    std::shared_ptr<ConversationsViewModel> list;
    bool presented = false;
};

QCoro::Task<std::optional<SelectionContext>> floatingFakeCapture(Scheduler* clock, Milliseconds delay,
                                                                 std::optional<SelectionContext> answer)
{
    if (delay.count() > 0)
        co_await clock->sleep(delay);
    co_return answer;
}

QCoro::Task<std::shared_ptr<ChatViewModel>> floatingFakeCreate(Scheduler* clock, Milliseconds delay,
                                                               ChatEnvironment environment, QString id)
{
    co_await clock->sleep(delay);
    co_return ChatViewModel::make(std::move(id), std::move(environment));
}

QCoro::Task<std::optional<QRectF>> floatingFakeFrame(std::optional<QRectF> frame)
{
    co_return frame;
}

class FloatingChatTest : public ::testing::Test {
protected:
    vx::test::VirtualScheduler clock;
    vx::test::ChatRouter router;
    ChatEnvironment chatEnvironment{.api = API::sharedClient()};
    std::optional<SelectionContext> selection;
    Milliseconds captureDelay{0};
    int captures = 0;
    std::optional<QRectF> elementFrame;
    bool compositing = true;
    QList<quint32> keptOnAllDesktops;
    ChatFeatureManager* feature = nullptr;
    FloatingChatEnvironment environment;
    std::shared_ptr<chatui::FloatingChatController> controller;

    void SetUp() override
    {
        router.always("GET /desktop/v1/conversations/c1", ScriptedResponse::json(200, "[]"));
        router.always("GET /desktop/v1/conversations/new1", ScriptedResponse::json(200, "[]"));
        router.always("GET /desktop/v1/conversations", ScriptedResponse::json(200, "[]"));
        chatEnvironment.input.clock = &clock;
        chatEnvironment.input.onScreenWindows = [](bool) { return OnScreenWindows::DisplayMap(); };

        environment.chat = chatEnvironment;
        environment.clock = &clock;
        environment.runningFeature = [this] { return feature; };
        environment.captureSelection = [this] {
            ++captures;
            return floatingFakeCapture(&clock, captureDelay, selection);
        };
        environment.elementFrame = [this](a11y::Element) { return floatingFakeFrame(elementFrame); };
        environment.createConversation = [this](ChatEnvironment chat) {
            return floatingFakeCreate(&clock, 1000ms, std::move(chat), QStringLiteral("new1"));
        };
        environment.mousePosition = [] { return QPointF(300, 200); };
        environment.isCompositing = [this] { return compositing; };
        environment.keepOnAllDesktops = [this](quint32 window) { keptOnAllDesktops.append(window); };
        controller = std::make_shared<chatui::FloatingChatController>(environment);
    }

    void TearDown() override
    {
        // Work a test left posted (a feature manager hides the panel as it goes) runs while the
        // test's clock still exists, not in the next test.
        QCoreApplication::sendPostedEvents();
        controller.reset();
    }

    std::shared_ptr<ChatViewModel> conversation()
    {
        auto chat = ChatViewModel::make(QStringLiteral("c1"), chatEnvironment);
        EXPECT_TRUE(vx::test::waitUntil([&] { return !chat->isLoadingHistory(); }));
        return chat;
    }

    static SelectionContext selected(const QString& preview)
    {
        const auto data = json::decode<SelectionContextData>(
            Json::parse(R"({"selection":{"type":"someRange","text":"x"},"properties":{"role":"AXTextArea"}})"));
        return SelectionContext{a11y::Element(), data, preview};
    }

    FloatingChatPanel* panel() const { return controller->panel(); }
};

TEST_F(FloatingChatTest, TheWindowIsAFramelessToolAboveOthersOf450By800)
{
    const Qt::WindowFlags flags = panel()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(panel()->size(), QSize(450, 800));
    EXPECT_TRUE(panel()->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(controller->isPresented());
    EXPECT_FALSE(controller->screen().has_value());
}

TEST_F(FloatingChatTest, ShowWithoutAConversationCreatesOneAndLoadsMeanwhile)
{
    selection = selected(QStringLiteral("picked"));
    elementFrame = QRectF(600, 660, 200, 20);
    controller->show(nullptr);
    EXPECT_TRUE(controller->isPresented());
    EXPECT_TRUE(panel()->isVisible());
    // The selection was captured only to place the panel beside it.
    EXPECT_EQ(captures, 1);
    const QRectF expected = panelGeometry(*elementFrame, currentScreens(), primaryScreenIndex());
    EXPECT_EQ(panel()->geometry(), expected.toRect());
    EXPECT_EQ(controller->currentChat(), nullptr);
    EXPECT_EQ(panel()->composer()->composer(), nullptr);
    EXPECT_TRUE(panel()->composer()->placeholder()->isVisible());
    EXPECT_EQ(panel()->composer()->placeholder()->text(), QStringLiteral("Loading…"));
    EXPECT_EQ(panel()->composer()->placeholder()->height(), 56);

    clock.advance(1000ms);
    ASSERT_TRUE(controller->currentChat());
    EXPECT_EQ(controller->currentChat()->conversationId(), QStringLiteral("new1"));
    EXPECT_FALSE(controller->currentChat()->input().selectionContext().has_value());
    ASSERT_TRUE(panel()->composer()->composer());
    EXPECT_FALSE(panel()->composer()->placeholder()->isVisible());
}

TEST_F(FloatingChatTest, HideFadesAndClosesHalfASecondLater)
{
    controller->show(conversation());
    ASSERT_TRUE(panel()->isVisible());
    controller->hide();
    EXPECT_FALSE(controller->isPresented());
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_TRUE(controller->hasPendingClose());
    clock.advance(499ms);
    EXPECT_TRUE(panel()->isVisible());
    clock.advance(1ms);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(controller->hasPendingClose());
    // The conversation survives hiding.
    EXPECT_EQ(controller->currentChat()->conversationId(), QStringLiteral("c1"));
}

TEST_F(FloatingChatTest, AReleasedPanelLivesUntilItsDelayedCloseAndNoLonger)
{
    controller->show(conversation());
    const std::weak_ptr<chatui::FloatingChatController> weak = controller;
    QPointer<FloatingChatPanel> window = panel();
    {
        // The chat feature goes (the application stopped being ready): it hides the panel.
        ChatFeatureManager released(
            std::move(controller),
            std::make_shared<FloatingFakeWindowed>(ConversationsViewModel::make(chatEnvironment, clock)),
            [] { return std::optional<QString>(); });
    }
    QApplication::processEvents();
    ASSERT_FALSE(weak.expired());
    EXPECT_FALSE(weak.lock()->isPresented());
    EXPECT_TRUE(window->isVisible());
    clock.advance(500ms);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(window.isNull());
}

TEST_F(FloatingChatTest, AQuickHideAndShowNeverClosesAndOnlyTheLastHideCloses)
{
    controller->show(conversation());
    controller->hide();
    clock.advance(300ms);
    controller->show(nullptr);
    EXPECT_TRUE(controller->isPresented());
    clock.advance(1000ms);
    EXPECT_TRUE(panel()->isVisible());

    controller->hide();
    clock.advance(300ms);
    controller->hide();
    clock.advance(200ms);
    EXPECT_TRUE(panel()->isVisible());
    clock.advance(300ms);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(FloatingChatTest, EscapeAndCloseRequestsHideWithTheSameDelay)
{
    controller->show(conversation());
    QTest::keyClick(panel(), Qt::Key_Escape);
    EXPECT_FALSE(controller->isPresented());
    EXPECT_TRUE(panel()->isVisible());
    clock.advance(500ms);
    EXPECT_FALSE(panel()->isVisible());

    controller->show(nullptr);
    ASSERT_TRUE(panel()->isVisible());
    // A request to close the window (the window manager's close) only hides.
    EXPECT_FALSE(panel()->close());
    EXPECT_FALSE(controller->isPresented());
    EXPECT_TRUE(panel()->isVisible());
    clock.advance(500ms);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(FloatingChatTest, ShowAgainCapturesAFreshSelectionReloadsAndPlacesByThePointer)
{
    auto chat = conversation();
    chat->input().setSelectionContext(selected(QStringLiteral("old")));
    controller->show(chat);
    EXPECT_EQ(captures, 0);
    controller->hide();

    const std::size_t before = vx::test::sharedRequestCount();
    selection.reset();
    controller->show(nullptr);
    EXPECT_EQ(captures, 1);
    // Nothing selected now: the old context is cleared and the panel opens by the pointer.
    EXPECT_FALSE(chat->input().selectionContext().has_value());
    EXPECT_EQ(panel()->geometry(), panelGeometry(QRectF(300, 200, 0, 0), currentScreens(), primaryScreenIndex()).toRect());
    ASSERT_TRUE(vx::test::waitUntil([&] {
        for (const auto& request : vx::test::sharedRequestsSince(before))
            if (request.method + " " + request.path() == "GET /desktop/v1/conversations/c1")
                return true;
        return false;
    }));
}

TEST_F(FloatingChatTest, ShowWithAConversationCapturesNothingAndUsesItsSelection)
{
    auto chat = conversation();
    chat->input().setSelectionContext(selected(QStringLiteral("kept")));
    elementFrame = QRectF(1000, 500, 50, 10);
    const std::size_t before = vx::test::sharedRequestCount();
    controller->show(chat);
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(chat->input().selectionContext()->preview, QStringLiteral("kept"));
    EXPECT_EQ(panel()->geometry(), panelGeometry(*elementFrame, currentScreens(), primaryScreenIndex()).toRect());
    QApplication::processEvents();
    EXPECT_EQ(vx::test::sharedRequestCount(), before);
}

TEST_F(FloatingChatTest, AHideWhileTheSelectionIsCapturedBeatsTheStaleShow)
{
    auto chat = conversation();
    chat->input().setSelectionContext(selected(QStringLiteral("old")));
    controller->show(chat);
    controller->hide();
    clock.advance(500ms);
    ASSERT_FALSE(panel()->isVisible());

    captureDelay = 1000ms;
    selection = selected(QStringLiteral("new"));
    controller->show(nullptr);
    controller->hide();
    clock.advance(1000ms);
    EXPECT_FALSE(controller->isPresented());
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(chat->input().selectionContext()->preview, QStringLiteral("old"));

    // Two shows: only the later one places the panel.
    controller->show(nullptr);
    captureDelay = 0ms;
    elementFrame = QRectF(100, 100, 10, 10);
    controller->show(nullptr);
    EXPECT_EQ(chat->input().selectionContext()->preview, QStringLiteral("new"));
    clock.advance(1000ms);
    EXPECT_TRUE(controller->isPresented());
    EXPECT_EQ(panel()->geometry(), panelGeometry(*elementFrame, currentScreens(), primaryScreenIndex()).toRect());
}

TEST_F(FloatingChatTest, WithoutACompositorThePanelIsOpaqueAndGoesAtOnce)
{
    compositing = false;
    controller->show(conversation());
    EXPECT_FALSE(panel()->isTranslucent());
    EXPECT_FALSE(panel()->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(panel()->windowOpacity(), 1.0);
    // Drawn whole in the window's dark colour: no black, nothing left of an earlier frame.
    const QImage frame = panel()->grab().toImage();
    const QColor background = panel()->palette().color(QPalette::Window);
    EXPECT_NE(background, QColor(Qt::black));
    EXPECT_EQ(frame.pixelColor(2, 2), background);
    EXPECT_EQ(frame.pixelColor(frame.width() - 3, frame.height() / 2), background);
    controller->hide();
    EXPECT_FALSE(panel()->isVisible());
    // Checked at each show.
    compositing = true;
    controller->show(nullptr);
    EXPECT_TRUE(panel()->isTranslucent());
    EXPECT_TRUE(panel()->isVisible());
    // The window made anew for translucency is kept on every desktop too.
    ASSERT_FALSE(keptOnAllDesktops.isEmpty());
    EXPECT_EQ(keptOnAllDesktops.back(), quint32(panel()->winId()));
}

TEST_F(FloatingChatTest, TheListShowsTheCurrentConversationAndBlendsIntoAnOpaquePanel)
{
    ASSERT_TRUE(panel()->messageList());
    EXPECT_EQ(panel()->messageList()->list()->rowCount(), 0u);
    router.always("GET /desktop/v1/conversations/c1",
                  ScriptedResponse::json(200, R"([{"id":"u1","role":"user","parts":[{"type":"text","text":"hi"}]}])"));
    compositing = false;
    auto chat = conversation();
    controller->show(chat);
    EXPECT_EQ(panel()->messageList()->list()->viewModel(), chat);
    EXPECT_EQ(panel()->messageList()->list()->rowCount(), 1u);
    EXPECT_TRUE(panel()->messageList()->fadeColor().has_value());
    controller->hide();
    compositing = true;
    controller->show(nullptr);
    EXPECT_FALSE(panel()->messageList()->fadeColor().has_value());
}

TEST_F(FloatingChatTest, ErrorRowsFollowTheConversationsErrors)
{
    router.enqueue("POST /desktop/v1/conversations/c1/send", ScriptedResponse::json(409, R"("CONFLICT")"));
    auto chat = conversation();
    controller->show(chat);
    EXPECT_TRUE(panel()->errorRows().isEmpty());
    chat->input().setText(QStringLiteral("hello"));
    panel()->composer()->composer()->submit();
    ASSERT_TRUE(vx::test::waitUntil([&] { return !chat->errors().empty() && !chat->isLoadingResponse(); }));
    ASSERT_EQ(panel()->errorRows().size(), 1);
    EXPECT_EQ(panel()->errorRows()[0]->text(), chat->errors()[0].cause.localizedDescription);
    EXPECT_EQ(panel()->errorRows()[0]->textFormat(), Qt::PlainText);
    chat->removeError(chat->errors()[0].id);
    EXPECT_TRUE(panel()->errorRows().isEmpty());
}

TEST_F(FloatingChatTest, MoveToWindowSelectsTheConversationPresentsTheWindowAndHides)
{
    auto chat = conversation();
    controller->show(chat);
    // Not ready: nothing happens.
    controller->moveToWindow();
    EXPECT_TRUE(controller->isPresented());

    auto list = ConversationsViewModel::make(chatEnvironment, clock);
    auto windowed = std::make_shared<FloatingFakeWindowed>(list);
    {
        ChatFeatureManager manager(controller, windowed, [] { return std::optional<QString>(); });
        feature = &manager;
        panel()->composer()->controls()->moveToWindowButton()->click();
        EXPECT_TRUE(windowed->presented);
        ASSERT_FALSE(list->lastSelections().empty());
        EXPECT_EQ(list->lastSelections().front().second, chat);
        EXPECT_FALSE(controller->isPresented());
        clock.advance(500ms);
        EXPECT_FALSE(panel()->isVisible());
        feature = nullptr;
    }
    // The released feature hides both windows on the next turn of the event loop.
    QApplication::processEvents();
    EXPECT_FALSE(windowed->presented);
    clock.advance(500ms);
}

// Deleted in the windowed chat, the conversation the panel shows makes way for a new one: the
// user's next message does not go to a conversation the server no longer has.
TEST_F(FloatingChatTest, AConversationDeletedInTheWindowedChatMakesWayForANewOne)
{
    router.always("DELETE /desktop/v1/conversations/c1", ScriptedResponse::text(204, "", ""));
    auto list = ConversationsViewModel::make(chatEnvironment, clock);
    ChatFeatureManager manager(controller, std::make_shared<FloatingFakeWindowed>(list),
                               [] { return std::optional<QString>(); });
    feature = &manager;
    controller->show(conversation());
    ASSERT_EQ(controller->currentChat()->conversationId(), QStringLiteral("c1"));

    vx::test::resultOf(list->deleteConversation(QStringLiteral("c1")));
    EXPECT_EQ(controller->currentChat(), nullptr);
    clock.advance(1000ms); // the new conversation's creation
    ASSERT_TRUE(vx::test::waitUntil([&] { return controller->currentChat() != nullptr; }));
    EXPECT_EQ(controller->currentChat()->conversationId(), QStringLiteral("new1"));

    // Hidden, the panel only forgets it; the next show starts another.
    controller->hide();
    router.always("DELETE /desktop/v1/conversations/new1", ScriptedResponse::text(204, "", ""));
    vx::test::resultOf(list->deleteConversation(QStringLiteral("new1")));
    EXPECT_EQ(controller->currentChat(), nullptr);
    feature = nullptr;
}

TEST_F(FloatingChatTest, UnderAWindowManagerThePanelIsOnEveryDesktopOutOfTaskBarsAndTakesTheKeyboard)
{
    controller.reset();
    vx::test::WindowManager manager;
    ASSERT_TRUE(manager.isReady());
    XcbWindowServer server;
    environment.isCompositing = [&server] { return server.isCompositing(); };
    environment.keepOnAllDesktops = [&server](quint32 window) { server.keepOnAllDesktops(window); };
    environment.activateForUser = [&server](quint32 window) { server.activateForUser(window); };
    controller = std::make_shared<chatui::FloatingChatController>(environment);
    controller->show(conversation());
    const quint32 window = quint32(panel()->winId());
    // Xvfb has no compositing manager: the opaque form.
    EXPECT_FALSE(panel()->isTranslucent());
    ASSERT_TRUE(vx::test::waitUntil([&] { return server.activeWindow() == window; }));
    EXPECT_TRUE(vx::test::waitUntil([&] {
        return vx::test::x11Words(window, "_NET_WM_DESKTOP") == std::vector<uint32_t>{0xFFFFFFFF}
               && vx::test::x11HasAll(vx::test::x11Words(window, "_NET_WM_STATE"),
                                      {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"});
    }));
    ASSERT_TRUE(vx::test::waitUntil([&] { return panel()->composer()->composer()->textField()->hasFocus(); }));

    // Escape in the field hides the panel, at once without a compositing manager.
    QTest::keyClick(panel()->composer()->composer()->textField(), Qt::Key_Escape);
    EXPECT_FALSE(controller->isPresented());
    EXPECT_FALSE(panel()->isVisible());
    clock.advance(500ms);
    controller.reset();
}

// The user answers a tool's question in the panel and goes on typing: the keys land in the
// composer, whether the answer was "Allow" or the edit's "Apply Edit".
TEST_F(FloatingChatTest, AnsweringAToolsQuestionGivesTheKeyboardBackToTheComposer)
{
    InMemoryPreferences approvals;
    ApplyElementPatchRequestManager patches;
    CaptureScreenRequestManager capture{approvals, clock};
    FileDiscoveryRequestManager discovery{approvals, clock};
    ReadFileRequestManager reading{approvals};
    controller.reset();
    environment.partViewMakers = {toolPartViewMaker(ToolViewEnvironment(patches, capture, discovery, reading, nullptr))};
    controller = std::make_shared<chatui::FloatingChatController>(environment);
    router.always(
        "GET /desktop/v1/conversations/c1",
        ScriptedResponse::json(
            200,
            R"([{"id":"a1","role":"assistant","parts":[)"
            R"({"type":"tool-readFile","toolName":"readFile","toolCallId":"read1",)"
            R"("state":"input-available","input":{"toolName":"readFile","input":{"path":"/srv/a.txt"}}},)"
            R"({"type":"tool-applyElementPatch","toolName":"applyElementPatch","toolCallId":"edit1",)"
            R"("state":"input-available","input":{"toolName":"applyElementPatch","input":{"elementKey":"e","patch":"p"}}}]}])"));
    QCoro::Task<bool> read = reading.requestApproval(
        Components::Schemas::ToolReadFileInput::InputPayload{QStringLiteral("/srv/a.txt")}, QStringLiteral("read1"));
    QCoro::Task<bool> edit =
        patches.requestApproval(patch::ParsedPatch{QStringLiteral("old"), QStringLiteral("new")}, QStringLiteral("edit1"));
    controller->show(conversation());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel()));
    ComposerTextField* field = panel()->composer()->composer()->textField();
    ASSERT_TRUE(vx::test::waitUntil([&] { return field->hasFocus(); }));
    const auto shown = [&]<typename Control>(Control*) {
        for (Control* control : panel()->messageList()->findChildren<Control*>())
            if (control->isVisible())
                return control;
        return static_cast<Control*>(nullptr);
    };
    ASSERT_TRUE(vx::test::waitUntil(
        [&] { return shown(static_cast<AllowMenuButton*>(nullptr)) && shown(static_cast<ApprovalView*>(nullptr)); }));

    AllowMenuButton* allow = shown(static_cast<AllowMenuButton*>(nullptr));
    QTest::mouseClick(allow, Qt::LeftButton, {}, QPoint(4, allow->height() / 2));
    EXPECT_TRUE(vx::test::resultOf(std::move(read)));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));

    QPushButton* apply = shown(static_cast<ApprovalView*>(nullptr))->applyButton();
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_TRUE(vx::test::resultOf(std::move(edit)));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("abc"));
}

// Stopped while it thinks, the answer stops saying so: its header reads "Thinking done" and no
// longer shimmers.
TEST_F(FloatingChatTest, StoppingAnAnswerEndsItsThinkingHeader)
{
    router.always("POST /desktop/v1/conversations/c1/abort", ScriptedResponse::text(204, "", ""));
    // The server ends the answer with "abort" a while after it began thinking.
    ScriptedResponse stream =
        ScriptedResponse::eventStream({{0, "data: {\"type\":\"start\",\"messageId\":\"a1\"}\n\n"
                                           "data: {\"type\":\"reasoning-start\",\"id\":\"r1\"}\n\n"
                                           "data: {\"type\":\"reasoning-delta\",\"id\":\"r1\",\"delta\":\"Hmm\"}\n\n"},
                                       {1500, "data: {\"type\":\"abort\"}\n\n"}});
    stream.status = 201;
    router.enqueue("POST /desktop/v1/conversations/c1/send", stream);
    auto chat = conversation();
    controller->show(chat);
    MessageComposer* composer = panel()->composer()->composer();
    chat->input().setText(QStringLiteral("Why?"));
    composer->submit();
    const auto header = [&] { return panel()->messageList()->findChild<ReasoningPartView*>(); };
    ASSERT_TRUE(vx::test::waitUntil([&] { return header() && header()->isStreaming(); }));
    EXPECT_EQ(header()->titleLabel()->text(), QStringLiteral("Thinking\u2026"));
    EXPECT_NE(header()->titleLabel()->graphicsEffect(), nullptr);

    ASSERT_TRUE(composer->stopButton()->isVisible());
    QTest::mouseClick(composer->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(vx::test::waitUntil([&] { return !chat->isLoadingResponse(); }));
    ASSERT_TRUE(header());
    EXPECT_FALSE(header()->isStreaming());
    EXPECT_EQ(header()->titleLabel()->text(), QStringLiteral("Thinking done"));
    EXPECT_EQ(header()->titleLabel()->graphicsEffect(), nullptr);
}

TEST_F(FloatingChatTest, TheMoveToWindowControlShowsOnlyWhileThePointerIsOverTheRow)
{
    controller->show(conversation());
    FloatingComposerControls* controls = panel()->composer()->controls();
    EXPECT_FALSE(controls->isHovering());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(controls, &enter);
    EXPECT_TRUE(controls->isHovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(controls, &leave);
    EXPECT_FALSE(controls->isHovering());
    EXPECT_EQ(controls->grip()->size(), QSize(36, 22));
}

} // namespace
