// The conversation sidebar and its rename dialog against the loopback server: the three
// displays, date sections, rows, the selection both ways, delete, and the rename check and
// steps.

#include "chat-ui/sidebar/ConversationSidebar.h"
#include "chat-ui/sidebar/RenameDialog.h"
#include "tests/chat-ui/windowed/WindowedTestSupport.h"
#include "ui/style/Styles.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace vx;
using namespace vx::chatui;
using vx::test::conversationArray;
using vx::test::conversationEntry;
using vx::test::ScriptedResponse;

namespace {

class SidebarTest : public vx::test::WindowedFixture {
protected:
    // The rows as shown: headers as "# title", conversations by their text.
    static QStringList shownRows(const ConversationSidebar& sidebar)
    {
        QStringList rows;
        const QAbstractItemModel* model = sidebar.listView()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex item = model->index(i, 0);
            rows.append((item.flags().testFlag(Qt::ItemIsSelectable) ? QString() : QStringLiteral("# "))
                        + item.data().toString());
        }
        return rows;
    }
    static QString selectedRow(const ConversationSidebar& sidebar)
    {
        const auto items = sidebar.listView()->selectionModel()->selectedIndexes();
        return items.isEmpty() ? QString() : items.front().data().toString();
    }
    static void clickRow(const ConversationSidebar& sidebar, int row)
    {
        QListView* list = sidebar.listView();
        list->selectionModel()->setCurrentIndex(list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }
};

TEST_F(SidebarTest, ShowsABusyIndicatorThenNewChatThenTheListWhichStaysWhileReloading)
{
    ScriptedResponse slowEmpty = ScriptedResponse::json(200, "[]");
    slowEmpty.headDelayMs = 300;
    makeModel(slowEmpty, false);
    ConversationSidebar sidebar(model, nullptr, clock);
    EXPECT_EQ(sidebar.display(), ConversationSidebar::Display::loading);
    ASSERT_TRUE(vx::test::waitUntil([&] { return !model->listLoading(); }));
    EXPECT_EQ(sidebar.display(), ConversationSidebar::Display::empty);
    EXPECT_EQ(sidebar.newChatButton()->text(), QStringLiteral("New chat"));

    // A failed "New chat" says nothing and changes nothing.
    vx::test::AlertCatcher alerts;
    router.enqueue("POST /desktop/v1/conversations/create", ScriptedResponse::json(500, "{}"));
    std::size_t before = vx::test::sharedRequestCount();
    sidebar.newChatButton()->click();
    ASSERT_TRUE(vx::test::sharedAPIServer().waitForRequests(before + 1));
    QTest::qWait(50);
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_EQ(sidebar.display(), ConversationSidebar::Display::empty);

    router.enqueue("POST /desktop/v1/conversations/create", ScriptedResponse::json(201, conversationEntry("fresh")));
    sidebar.newChatButton()->click();
    ASSERT_TRUE(vx::test::waitUntil([&] { return sidebar.display() == ConversationSidebar::Display::list; }));
    EXPECT_EQ(shownRows(sidebar), (QStringList{"# Now", "Untitled"}));
    EXPECT_EQ(selectedRow(sidebar), QStringLiteral("Untitled"));

    ScriptedResponse slowList = ScriptedResponse::json(200, conversationArray({conversationEntry("fresh")}));
    slowList.headDelayMs = 200;
    router.enqueue(vx::test::windowedListRoute, slowList);
    before = vx::test::sharedRequestCount();
    sidebar.reloadButton()->click();
    EXPECT_TRUE(model->listLoading());
    EXPECT_EQ(sidebar.display(), ConversationSidebar::Display::list);
    sidebar.reloadButton()->click(); // a load runs already: no second request
    ASSERT_TRUE(vx::test::waitUntil([&] { return !model->listLoading(); }));
    EXPECT_EQ(requestsTo(vx::test::windowedListRoute, before), 1);
    EXPECT_EQ(sidebar.reloadButton()->accessibleName(), QStringLiteral("Reload conversations"));
}

TEST_F(SidebarTest, SectionsFollowTheirFirstOccurrenceAndRowsShowTitlesOnOneLine)
{
    makeModel(
        ScriptedResponse::json(200, conversationArray({
                                        conversationEntry("a", "Alpha\\nsecond line", nullptr, "2026-01-10T00:00:00.000Z"),
                                        conversationEntry("b", nullptr, nullptr, "2026-01-09T00:00:00.000Z"),
                                        conversationEntry("c", "", "2026-01-04T12:00:00.000Z"),
                                        conversationEntry("d", "Delta", "2025-12-05T12:00:00.000Z"),
                                        conversationEntry("e", "Echo", "2026-01-03T12:00:00.000Z"),
                                    })));
    ConversationSidebar sidebar(model, nullptr, clock);
    sidebar.resize(260, 500);
    // The list's order puts e before d; both sections appear where their first entry is.
    EXPECT_EQ(shownRows(sidebar),
              (QStringList{"# Now", "Alpha second line", "Untitled", "# Last week", "", "Echo", "# Last month", "Delta"}));
    const auto sections = conversationSections(model->list(), QDateTime(QDate(2026, 1, 14), QTime(12, 0), QTimeZone::utc()));
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].conversations.size(), 2u);

    // Headers cannot be selected; a click on a row selects its conversation.
    clickRow(sidebar, 0);
    EXPECT_FALSE(model->selectedConversationId());
    clickRow(sidebar, 5);
    EXPECT_EQ(model->selectedConversationId(), QStringLiteral("e"));

    // A selection made elsewhere shows in the list.
    model->setSelectedConversationId(QStringLiteral("d"));
    EXPECT_EQ(selectedRow(sidebar), QStringLiteral("Delta"));
}

// The selected row's title reads on its highlight, focused or not, under the application's
// dark look: its strongest glyph pixel stands out from the highlight at least 4.5:1, as an
// unselected row's does from the list.
TEST_F(SidebarTest, TheSelectedRowStaysReadable)
{
    const QPalette original = QApplication::palette();
    QApplication::setPalette(style::darkPalette());
    makeModel(ScriptedResponse::json(200, conversationArray({conversationEntry("a", "Alpha Bravo Charlie"),
                                                             conversationEntry("b", "Delta Echo Foxtrot")})));
    ConversationSidebar sidebar(model, nullptr, clock);
    sidebar.resize(260, 300);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    model->setSelectedConversationId(QStringLiteral("a"));
    QListView* list = sidebar.listView();
    const auto luminance = [](QColor color) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    };
    const auto contrast = [&](QColor first, QColor second) {
        const double a = luminance(first), b = luminance(second);
        return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    };
    for (const bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        QApplication::setActiveWindow(focused ? &sidebar : nullptr);
        if (focused)
            list->setFocus();
        QCoreApplication::processEvents();
        // The whole sidebar, so that what shows through the list is in the picture.
        const QImage shot = sidebar.grab().toImage();
        for (const int row : {1, 2}) {
            SCOPED_TRACE(row);
            const QRect rect =
                list->visualRect(list->model()->index(row, 0)).translated(list->viewport()->mapTo(&sidebar, QPoint(0, 0)));
            const QColor background = shot.pixelColor(rect.right() - 4, rect.center().y());
            double strongest = 1;
            for (int x = rect.left() + 4; x < rect.left() + 120; ++x)
                for (int y = rect.top() + 1; y < rect.bottom(); ++y)
                    strongest = std::max(strongest, contrast(shot.pixelColor(x, y), background));
            EXPECT_GE(strongest, 4.5) << "on " << background.name().toStdString();
        }
    }
    QApplication::setPalette(original);
}

TEST_F(SidebarTest, DeletingTheSelectionShowsTheNextAndAFailedDeleteKeepsTheRow)
{
    makeModel(ScriptedResponse::json(200, conversationArray({conversationEntry("a", "Alpha", "2026-01-04T12:00:00.000Z"),
                                                             conversationEntry("b", "Beta", "2026-01-03T12:00:00.000Z")})));
    ConversationSidebar sidebar(model, nullptr, clock);
    model->setSelectedConversationId(QStringLiteral("b"));
    model->setSelectedConversationId(QStringLiteral("a"));
    EXPECT_EQ(selectedRow(sidebar), QStringLiteral("Alpha"));

    vx::test::AlertCatcher alerts;
    router.enqueue("DELETE /desktop/v1/conversations/b", ScriptedResponse::json(404, R"("NOT_FOUND")"));
    std::size_t before = vx::test::sharedRequestCount();
    sidebar.deleteConversation(QStringLiteral("b"));
    ASSERT_TRUE(vx::test::sharedAPIServer().waitForRequests(before + 1));
    QTest::qWait(50);
    EXPECT_EQ(shownRows(sidebar), (QStringList{"# Last week", "Alpha", "Beta"}));
    EXPECT_TRUE(alerts.alerts.empty());

    router.enqueue("DELETE /desktop/v1/conversations/a", ScriptedResponse::text(204, "", ""));
    sidebar.deleteConversation(QStringLiteral("a"));
    ASSERT_TRUE(vx::test::waitUntil([&] { return model->list().size() == 1; }));
    EXPECT_EQ(model->selectedConversationId(), QStringLiteral("b"));
    EXPECT_EQ(selectedRow(sidebar), QStringLiteral("Beta"));
}

TEST(RenameTitleCheck, CountsUserPerceivedCharactersAfterTrimming)
{
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");                         // one flag, two code points
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // joined emoji
    const QString accented = QStringLiteral("e\u0301");                                  // e + combining acute
    struct Row {
        QString title;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral(" \n\t\r\n "), false},
        {QStringLiteral("a"), true},
        {QStringLiteral("  a  "), true},
        {QString(100, u'x'), true},
        {QString(101, u'x'), false},
        {QStringLiteral("  ") + QString(100, u'x') + QStringLiteral("\n"), true},
        {flag.repeated(100), true},
        {flag.repeated(101), false},
        {family.repeated(100), true},
        {family.repeated(101), false},
        {accented.repeated(100), true},
        {accented.repeated(101), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title.left(20).toStdString() + " (" + std::to_string(row.title.size()) + " units)");
        EXPECT_EQ(isAcceptableConversationTitle(row.title), row.accepted);
    }
}

class RenameDialogTest : public SidebarTest {
protected:
    QWidget owner;
    void SetUp() override
    {
        SidebarTest::SetUp();
        makeModel(
            ScriptedResponse::json(200, conversationArray({conversationEntry("c1", "Old"),
                                                           conversationEntry("long", QByteArray(150, 'y').constData())})));
        owner.resize(400, 300);
        owner.show();
    }
    RenameDialog* open(int index)
    {
        auto* dialog = new RenameDialog(model, model->list()[std::size_t(index)], &owner);
        dialog->open();
        return dialog;
    }
};

TEST_F(RenameDialogTest, StartsWithAnAcceptableTitleOnlyAndEnablesRenameByTheCheck)
{
    QPointer<RenameDialog> dialog = open(0);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->titleField()->text(), QStringLiteral("Old"));
    EXPECT_EQ(dialog->titleField()->placeholderText(), QStringLiteral("New title"));
    EXPECT_TRUE(dialog->renameButton()->isDefault());
    EXPECT_TRUE(dialog->renameButton()->isEnabled());
    dialog->titleField()->setText(QStringLiteral("  \n"));
    EXPECT_FALSE(dialog->renameButton()->isEnabled());
    dialog->cancelButton()->click();
    EXPECT_TRUE(vx::test::waitUntil([&] { return dialog.isNull(); }));

    QPointer<RenameDialog> longOne = open(1);
    EXPECT_EQ(longOne->titleField()->text(), QString());
    EXPECT_FALSE(longOne->renameButton()->isEnabled());
    longOne->reject();
}

TEST_F(RenameDialogTest, ReturnTwiceSendsTheTitleAsTypedOnceAndClosesOnSuccess)
{
    QPointer<RenameDialog> dialog = open(0);
    ScriptedResponse renamed = ScriptedResponse::json(200, conversationEntry("c1", "  b  "));
    renamed.headDelayMs = 200;
    router.enqueue("PUT /desktop/v1/conversations/c1/rename", renamed);
    const std::size_t before = vx::test::sharedRequestCount();
    dialog->titleField()->setText(QStringLiteral("  b  "));
    QTest::keyClick(dialog->titleField(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isRenaming());
    EXPECT_FALSE(dialog->renameButton()->isEnabled());
    QTest::keyClick(dialog->titleField(), Qt::Key_Return);
    ASSERT_TRUE(vx::test::waitUntil([&] { return dialog.isNull(); }));
    const auto requests = vx::test::sharedRequestsSince(before);
    int renames = 0;
    for (const auto& request : requests) {
        if (request.method == "PUT") {
            ++renames;
            EXPECT_EQ(Json::parse(request.body.toStdString())["title"], "  b  ");
        }
    }
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(model->list()[0].title, QStringLiteral("  b  "));
}

TEST_F(RenameDialogTest, AFailureAlertsAndKeepsTheDialogEvenAfterCancel)
{
    vx::test::AlertCatcher alerts;
    QPointer<RenameDialog> dialog = open(0);
    router.enqueue("PUT /desktop/v1/conversations/c1/rename", ScriptedResponse::json(404, R"("NOT_FOUND")"));
    dialog->titleField()->setText(QStringLiteral("New name"));
    dialog->renameButton()->click();
    ASSERT_TRUE(vx::test::waitUntil([&] { return alerts.alerts.size() == 1; }));
    EXPECT_EQ(alerts.alerts[0].text, QStringLiteral("Rename failed"));
    EXPECT_EQ(alerts.alerts[0].informativeText, QStringLiteral("Conversation not found"));
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->titleField()->text(), QStringLiteral("New name"));
    EXPECT_TRUE(dialog->renameButton()->isEnabled());
    EXPECT_EQ(model->list()[0].title, QStringLiteral("Old"));

    // Cancel does not stop a running rename; its failure is still shown.
    ScriptedResponse slowFailure = ScriptedResponse::json(404, R"("NOT_FOUND")");
    slowFailure.headDelayMs = 150;
    router.enqueue("PUT /desktop/v1/conversations/c1/rename", slowFailure);
    dialog->renameButton()->click();
    dialog->cancelButton()->click();
    ASSERT_TRUE(vx::test::waitUntil([&] { return alerts.alerts.size() == 2; }));
    EXPECT_EQ(alerts.alerts[1].text, QStringLiteral("Rename failed"));
}

} // namespace
