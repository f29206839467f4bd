// The windowed chat's window: its frame, menus and toolbar, the zoom commands and their stored
// value, new chats, the detail column, and the window and the controller's flag following
// each other both ways.

#include "chat-ui/common/Zoom.h"
#include "chat-ui/composer/MessageComposer.h"
#include "chat-ui/files/FilePartViews.h"
#include "chat-ui/lists/MessageListView.h"
#include "chat-ui/sidebar/ConversationSidebar.h"
#include "chat-ui/tools/ToolControls.h"
#include "chat-ui/tools/ToolPartViews.h"
#include "chat-ui/windowed/WindowedChatWindow.h"
#include "chat/windowed/WindowedChat.h"
#include "core/preferences/InMemoryPreferences.h"
#include "tests/chat-ui/windowed/WindowedTestSupport.h"
#include "tests/support/TaskResults.h"
#include "tools/approvals/ApprovalManagers.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QAccessible>
#include <QListView>
#include <QMenuBar>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <limits>

using namespace vx;
using namespace vx::chatui;
using vx::test::conversationArray;
using vx::test::conversationEntry;
using vx::test::ScriptedResponse;

namespace {

const QString windowedZoomKey = QStringLiteral("windowedChatZoomLevel");

class WindowedChatWindowTest : public vx::test::WindowedFixture {
protected:
    InMemoryPreferences preferences;
    std::shared_ptr<WindowedChat> controller;
    int floatingCalls = 0;
    bool featureExists = true;
    std::unique_ptr<WindowedChatWindow> window;

    void makeWindow(ScriptedResponse firstList = ScriptedResponse::json(200, "[]"),
                    WindowedChatDetailViews views = WindowedChatDetailViews::standard())
    {
        makeModel(std::move(firstList));
        controller = std::make_shared<WindowedChat>(model);
        window = std::make_unique<WindowedChatWindow>(
            controller,
            [this] {
                if (featureExists)
                    ++floatingCalls;
                return featureExists;
            },
            preferences, std::move(views));
    }

    static QStringList actionTexts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
    QMenu* menu(const QString& title) const
    {
        for (QAction* action : window->menuBar()->actions())
            if (action->text() == title)
                return action->menu();
        return nullptr;
    }
};

TEST_F(WindowedChatWindowTest, TheWindowItsSplitMenusAndToolbar)
{
    makeWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vextaro"));
    EXPECT_EQ(window->objectName(), QStringLiteral("windowedChat"));
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    EXPECT_EQ(window->size(), QSize(980, 720));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->sidebar()->minimumWidth(), 200);
    EXPECT_EQ(window->splitter()->sizes().front(), 270);

    QMenu* edit = menu(QStringLiteral("Edit"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(actionTexts(edit), (QStringList{"New chat", "-", "Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}));
    EXPECT_EQ(edit->actions().front()->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    QMenu* view = menu(QStringLiteral("View"));
    ASSERT_TRUE(view);
    EXPECT_EQ(actionTexts(view), (QStringList{"Zoom In", "Zoom Out", "Actual Size"}));
    EXPECT_EQ(window->zoomInAction()->shortcuts(),
              (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))}));
    EXPECT_EQ(window->zoomOutAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+-")));
    EXPECT_EQ(window->actualSizeAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+0")));

    // The edit commands act on the focused field.
    auto* field = new QLineEdit(window->detail());
    field->setText(QStringLiteral("some words"));
    field->show();
    field->setFocus();
    ASSERT_TRUE(vx::test::waitUntil([&] { return QApplication::focusWidget() == field; }));
    edit->actions()[8]->trigger(); // Select All
    EXPECT_EQ(field->selectedText(), QStringLiteral("some words"));
    edit->actions()[5]->trigger(); // Cut
    EXPECT_EQ(field->text(), QString());
    edit->actions()[2]->trigger(); // Undo
    EXPECT_EQ(field->text(), QStringLiteral("some words"));

    // No selection: an empty detail column and no "Make floating"; "New chat" stays.
    EXPECT_FALSE(window->makeFloatingAction()->isVisible());
    EXPECT_FALSE(window->detail()->conversation());
    EXPECT_TRUE(window->newChatAction()->isVisible());
    EXPECT_EQ(window->newChatAction()->icon().isNull(), false);
}

TEST_F(WindowedChatWindowTest, ZoomCommandsStoreExactlyWhatTheyComputeAndApplyAtOnce)
{
    struct Row {
        double stored; // NaN: nothing usable stored
        const char* command;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Row> rows = {
        {2.0, "in", 2.0},
        {0.5, "out", 0.5},
        {1.95, "in", 2.0},
        {3.0, "in", 2.0},
        {3.0, "out", 2.9},
        {1.3, "actual", 1.0},
        {0.2, "in", 0.30000000000000004},
        {nan, "in", 1.1},
        {-1.0, "out", 0.9},
    };
    makeWindow();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.stored) + " " + row.command);
        preferences.set(windowedZoomKey, row.stored);
        const std::string command = row.command;
        QAction* action = command == "in"    ? window->zoomInAction()
                          : command == "out" ? window->zoomOutAction()
                                             : window->actualSizeAction();
        action->trigger();
        EXPECT_EQ(preferences.number(windowedZoomKey), row.expected);
        EXPECT_EQ(window->zoomLevel(), row.expected);
        EXPECT_EQ(chatui::zoomLevel(window->detail()), row.expected);
    }

    // Three steps from 1.0, by the keys.
    preferences.set(windowedZoomKey, 1.0);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(preferences.number(windowedZoomKey), 1.3000000000000003);
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(preferences.number(windowedZoomKey), 1.3000000000000003 - 0.1);
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(preferences.number(windowedZoomKey), 1.0);

    // A stored value applies unchanged when the window is made; only a broken one reads 1.0.
    struct Start {
        QVariant stored;
        double applied;
    };
    for (const Start& start : {Start{3.0, 3.0}, Start{0.25, 0.25}, Start{nan, 1.0}, Start{0.0, 1.0},
                               Start{std::numeric_limits<double>::infinity(), 1.0}, Start{QStringLiteral("big"), 1.0}}) {
        preferences.set(windowedZoomKey, start.stored);
        WindowedChatWindow another(controller, {}, preferences);
        EXPECT_EQ(another.zoomLevel(), start.applied);
        EXPECT_EQ(chatui::zoomLevel(another.sidebar()), start.applied);
    }
    preferences.set(windowedZoomKey, 2.0);
    WindowedChatWindow zoomed(controller, {}, preferences);
    const QFont text = zoomedFont(zoomed.detail(), 14);
    EXPECT_NEAR(text.pointSizeF() * zoomed.logicalDpiY() / 72.0, 28.0, 1e-9);
}

TEST(WindowedChatMargins, AReadingColumnAboutAThousandWideOrTwentyFour)
{
    EXPECT_EQ(windowedChatMessageMargin(0), 24);
    EXPECT_EQ(windowedChatMessageMargin(1000), 24);
    EXPECT_EQ(windowedChatMessageMargin(1048), 24);
    EXPECT_EQ(windowedChatMessageMargin(1400), 200);
    EXPECT_EQ(windowedChatMessageMargin(1600), 300);
    EXPECT_EQ(windowedChatMessageMargin(std::numeric_limits<double>::quiet_NaN()), 24);
}

TEST_F(WindowedChatWindowTest, NewChatFromTheMenuAndTheToolbarAndARefusal)
{
    makeWindow();
    window->show();
    vx::test::AlertCatcher alerts;
    router.enqueue("POST /desktop/v1/conversations/create", ScriptedResponse::json(201, conversationEntry("n1")));
    window->newChatAction()->trigger();
    ASSERT_TRUE(vx::test::waitUntil([&] { return model->selectedConversationId() == QStringLiteral("n1"); }));
    EXPECT_EQ(window->detail()->conversation()->conversationId(), QStringLiteral("n1"));
    EXPECT_TRUE(window->makeFloatingAction()->isVisible());

    router.enqueue("POST /desktop/v1/conversations/create", ScriptedResponse::json(201, conversationEntry("n2")));
    auto* toolbar = window->findChild<QToolBar*>();
    ASSERT_TRUE(toolbar);
    auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(window->newChatAction()));
    ASSERT_TRUE(button);
    button->click();
    ASSERT_TRUE(vx::test::waitUntil([&] { return model->selectedConversationId() == QStringLiteral("n2"); }));

    router.enqueue("POST /desktop/v1/conversations/create", ScriptedResponse::json(500, "{}"));
    window->newChatAction()->trigger();
    ASSERT_TRUE(vx::test::waitUntil([&] { return alerts.alerts.size() == 1; }));
    EXPECT_EQ(alerts.alerts[0].text, QStringLiteral("Error"));
    EXPECT_EQ(alerts.alerts[0].informativeText, QStringLiteral("Error: HTTP 500"));
    EXPECT_EQ(model->selectedConversationId(), QStringLiteral("n2"));
    EXPECT_EQ(model->list().size(), 2u);
}

TEST_F(WindowedChatWindowTest, TheWindowAndTheFlagFollowEachOtherAndReopenOnTheSameConversation)
{
    router.always("GET /desktop/v1/conversations/c1",
                  ScriptedResponse::json(
                      200, R"([{"id":"m1","role":"user","parts":[{"type":"text","text":"Here"},)"
                           R"({"type":"file","mediaType":"application/pdf","url":"https://files.example/a.pdf"}]}])"));
    makeWindow(ScriptedResponse::json(200, conversationArray({conversationEntry("c1", "First")})));
    EXPECT_FALSE(window->isVisible());

    auto chat = ChatViewModel::make(QStringLiteral("c1"), environment);
    controller->present(chat);
    ASSERT_TRUE(vx::test::waitUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(window->detail()->conversation(), chat);
    EXPECT_TRUE(window->makeFloatingAction()->isVisible());
    // The composer of the selected conversation, on its card at most 1000 wide.
    auto* composer = qobject_cast<MessageComposer*>(window->detail()->composer());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->chatPointer(), chat);
    EXPECT_TRUE(composer->isVisible());
    EXPECT_LE(composer->width(), 1000);
    // The conversation's messages, with their file parts drawn by the file views.
    auto* list = qobject_cast<CoreMessageListView*>(window->detail()->messageList());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->viewModel(), chat);
    EXPECT_EQ(list->viewport()->x() - list->frameWidth(), 24);
    ASSERT_TRUE(vx::test::waitUntil([&] { return list->findChild<FilePartView*>() != nullptr; }));
    EXPECT_TRUE(list->findChild<FilePartView*>()->hasDownloadBadge());

    // The close button, or any close: the flag follows; the state stays.
    window->close();
    EXPECT_FALSE(controller->isPresented());
    EXPECT_EQ(model->selectedConversationId(), QStringLiteral("c1"));
    controller->present();
    ASSERT_TRUE(vx::test::waitUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(window->detail()->conversation(), chat);

    // Clearing the flag dismisses the window.
    controller->setPresented(false);
    EXPECT_FALSE(window->isVisible());

    // Shown any other way (the registry, the shell): the flag follows.
    window->show();
    EXPECT_TRUE(controller->isPresented());
    // The shell's close-all on a readiness change.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            top->close();
    EXPECT_FALSE(controller->isPresented());

    // "Make floating" reaches the feature while it exists, and does nothing otherwise.
    controller->present();
    ASSERT_TRUE(vx::test::waitUntil([&] { return window->isVisible(); }));
    window->makeFloatingAction()->trigger();
    EXPECT_EQ(floatingCalls, 1);
    featureExists = false;
    window->makeFloatingAction()->trigger();
    EXPECT_EQ(floatingCalls, 1);
    ASSERT_TRUE(vx::test::waitUntil([&] { return !model->listLoading(); }));
}

TEST_F(WindowedChatWindowTest, TheDetailShowsTheSelectionsListComposerAndErrorRowsInOrder)
{
    router.always("GET /desktop/v1/conversations/broken", ScriptedResponse::json(500, "{}"));
    QList<QMargins> margins;
    WindowedChatDetailViews views;
    views.makeMessageList = [](const std::shared_ptr<ChatViewModel>& conversation, QWidget* parent) {
        auto* list = new QWidget(parent);
        list->setProperty("conversation", conversation->conversationId());
        return list;
    };
    views.setMessageListMargins = [&margins](QWidget*, const QMargins& value) { margins.append(value); };
    views.makeComposer = [](const std::shared_ptr<ChatViewModel>& conversation, QWidget* parent) {
        auto* composer = new QWidget(parent);
        composer->setProperty("conversation", conversation->conversationId());
        composer->setMinimumHeight(60);
        return composer;
    };
    makeWindow(ScriptedResponse::json(200, "[]"), views);
    window->resize(1600 + 270 + 10, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(window->detail()->messageList());

    model->setSelectedConversationId(QStringLiteral("broken"));
    const auto chat = model->lastSelections().front().second;
    ASSERT_TRUE(vx::test::waitUntil([&] { return chat->errors().size() == 1; }));
    vx::test::resultOf(chat->loadHistory());
    ASSERT_EQ(chat->errors().size(), 2u);
    const QStringList errors = window->detail()->errorTexts();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0], chat->errors()[0].cause.localizedDescription);
    EXPECT_EQ(errors[1], chat->errors()[1].cause.localizedDescription);
    // Each failure shows its whole text, however many lines it wraps to.
    const auto rows = window->detail()->findChildren<QWidget*>(QStringLiteral("windowedChatError"));
    ASSERT_EQ(rows.size(), 2);
    for (QWidget* row : rows) {
        const auto* label = row->findChild<QLabel*>();
        ASSERT_TRUE(label);
        const auto wholeTextShows = [label] {
            return label->isVisible() && label->height() >= label->heightForWidth(label->width());
        };
        EXPECT_TRUE(vx::test::waitUntil(wholeTextShows))
            << label->width() << "x" << label->height() << " where the text needs " << label->heightForWidth(label->width());
    }

    ASSERT_TRUE(window->detail()->messageList());
    EXPECT_EQ(window->detail()->messageList()->property("conversation").toString(), QStringLiteral("broken"));
    EXPECT_EQ(window->detail()->messageList()->geometry(), window->detail()->rect());
    ASSERT_TRUE(window->detail()->composer());
    EXPECT_LE(window->detail()->composer()->width(), 1000);
    const int detailWidth = window->detail()->width();
    ASSERT_FALSE(margins.isEmpty());
    EXPECT_EQ(margins.last(),
              QMargins(int(windowedChatMessageMargin(detailWidth)), 0, int(windowedChatMessageMargin(detailWidth)), 96));
    // A composer that grows keeps its card at the bottom of the column, grown with it.
    QWidget* composer = window->detail()->composer();
    composer->setMinimumHeight(240);
    const auto composerBottom = [&] { return composer->mapTo(window->detail(), QPoint(0, composer->height())).y(); };
    ASSERT_TRUE(vx::test::waitUntil(
        [&] { return composer->height() >= 240 && composerBottom() == window->detail()->height() - 24; }));

    // Dropping the selection empties the column.
    router.enqueue("DELETE /desktop/v1/conversations/broken", ScriptedResponse::text(204, "", ""));
    vx::test::resultOf(model->deleteConversation(QStringLiteral("broken")));
    EXPECT_FALSE(window->detail()->conversation());
    EXPECT_FALSE(window->detail()->messageList());
    EXPECT_TRUE(window->detail()->errorTexts().isEmpty());
    EXPECT_FALSE(window->makeFloatingAction()->isVisible());
}

} // namespace

namespace {

QString windowedAccessibleName(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

TEST_F(WindowedChatWindowTest, ControlsAndRowsHaveAccessibleNames)
{
    makeWindow(
        ScriptedResponse::json(200, conversationArray({conversationEntry("c1", "Trip plans"), conversationEntry("c2")})));
    model->setSelectedConversationId(QStringLiteral("c1"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* toolbar = window->findChild<QToolBar*>();
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(windowedAccessibleName(toolbar->widgetForAction(window->newChatAction())), QStringLiteral("New chat"));
    EXPECT_EQ(windowedAccessibleName(toolbar->widgetForAction(window->makeFloatingAction())),
              QStringLiteral("Make floating"));
    EXPECT_EQ(windowedAccessibleName(window->sidebar()->reloadButton()), QStringLiteral("Reload conversations"));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window->sidebar()->listView());
    ASSERT_TRUE(list);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i)
        names.append(list->child(i)->text(QAccessible::Name));
    EXPECT_EQ(names, (QStringList{"Now", "Trip plans", "Untitled"}));
    // The selection's history load ends before the test does.
    const std::shared_ptr<ChatViewModel> selected = model->lastSelections().front().second;
    EXPECT_TRUE(vx::test::waitUntil([&] { return !selected->isLoadingHistory(); }));
}

} // namespace

namespace {

// After the user answers a tool's question in the conversation, the keyboard is back in the
// composer: the next keys typed land in its field, whether the answer was the "Allow" button
// or a choice from its menu.
TEST_F(WindowedChatWindowTest, AnsweringAToolsQuestionGivesTheKeyboardBackToTheComposer)
{
    InMemoryPreferences approvals;
    ApplyElementPatchRequestManager patches;
    CaptureScreenRequestManager capture{approvals, clock};
    FileDiscoveryRequestManager discovery{approvals, clock};
    ReadFileRequestManager reading{approvals};
    const ToolViewEnvironment tools{patches, capture, discovery, reading, nullptr};
    router.always(
        "GET /desktop/v1/conversations/c1",
        ScriptedResponse::json(
            200,
            R"([{"id":"a1","role":"assistant","parts":[)"
            R"({"type":"tool-readFile","toolName":"readFile","toolCallId":"read1",)"
            R"("state":"input-available","input":{"toolName":"readFile","input":{"path":"/srv/a.txt"}}},)"
            R"({"type":"tool-findFiles","toolName":"findFiles","toolCallId":"find1",)"
            R"("state":"input-available","input":{"toolName":"findFiles","input":{"directory":"/srv","pattern":"*.txt"}}}]}])"));
    makeWindow(ScriptedResponse::json(200, conversationArray({conversationEntry("c1", "First")})),
               WindowedChatDetailViews::standard({toolPartViewMaker(tools)}));
    QCoro::Task<bool> read = reading.requestApproval(
        Components::Schemas::ToolReadFileInput::InputPayload{QStringLiteral("/srv/a.txt")}, QStringLiteral("read1"));
    QCoro::Task<bool> find = discovery.requestApproval(
        Components::Schemas::ToolFindFilesInput::InputPayload{QStringLiteral("/srv"), QStringLiteral("*.txt"), std::nullopt},
        QStringLiteral("find1"));
    auto chat = ChatViewModel::make(QStringLiteral("c1"), environment);
    controller->present(chat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* composer = qobject_cast<MessageComposer*>(window->detail()->composer());
    ASSERT_TRUE(composer);
    auto* list = qobject_cast<CoreMessageListView*>(window->detail()->messageList());
    ASSERT_TRUE(list);
    const auto allowButtons = [&] {
        QList<AllowMenuButton*> shown;
        for (AllowMenuButton* button : list->findChildren<AllowMenuButton*>())
            if (button->isVisible())
                shown.append(button);
        return shown;
    };
    ASSERT_TRUE(vx::test::waitUntil([&] { return allowButtons().size() == 2; }));
    ASSERT_TRUE(vx::test::waitUntil([&] { return composer->textField()->hasFocus(); }));

    // The title half of the first button.
    AllowMenuButton* allow = allowButtons()[0];
    QTest::mouseClick(allow, Qt::LeftButton, {}, QPoint(4, allow->height() / 2));
    EXPECT_TRUE(vx::test::resultOf(std::move(read)));
    EXPECT_EQ(QApplication::focusWidget(), composer->textField());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    EXPECT_EQ(composer->textField()->toPlainText(), QStringLiteral("ab"));

    // "Allow search & list for 5 minutes" from the other button's menu, which its arrow opens
    // (the menu runs a loop of its own: the choice is made inside it, once it is shown).
    allow = allowButtons()[0];
    ASSERT_EQ(allowButtons().size(), 1);
    QMenu* menu = allow->menu();
    ASSERT_TRUE(menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        QMetaObject::invokeMethod(
            menu, [menu] { QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center()); },
            Qt::QueuedConnection);
    });
    QTest::mouseClick(allow, Qt::LeftButton, {}, QPoint(allow->width() - 4, allow->height() / 2));
    EXPECT_TRUE(vx::test::resultOf(std::move(find)));
    EXPECT_TRUE(discovery.temporarilyApprovedUntil().has_value());
    ASSERT_TRUE(vx::test::waitUntil([&] { return QApplication::focusWidget() == composer->textField(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    EXPECT_EQ(composer->textField()->toPlainText(), QStringLiteral("abc"));
}

} // namespace
