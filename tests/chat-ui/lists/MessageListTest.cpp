#include "chat-ui/common/BouncingDotsView.h"
#include "chat-ui/common/Bubble.h"
#include "chat-ui/common/Zoom.h"
#include "chat-ui/lists/MessageListView.h"
#include "chat-ui/message/MessageView.h"
#include "chat-ui/parts/InlineMarkdown.h"
#include "chat-ui/parts/TextPartView.h"
#include "tests/chat-ui/ViewsTestSupport.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QWheelEvent>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace vx::chatui {
namespace {

using namespace vx::chatui::fixtures;

// A conversation whose rows differ a lot in height, so that estimates are always wrong.
std::vector<Message> listConversation(int count, int firstId = 0)
{
    std::vector<Message> messages;
    for (int i = firstId; i < firstId + count; ++i) {
        const QString id = QStringLiteral("msg_%1").arg(i);
        const int lines = (i * 7) % 13 == 0 ? 25 : 1 + (i % 4);
        QStringList text;
        for (int line = 0; line < lines; ++line)
            text << QStringLiteral("Line %1 of message %2 with *some* words").arg(line).arg(i);
        messages.push_back(i % 2 == 0 ? userText(id, text.join(u'\n')) : assistantText(id, text.join(u'\n')));
    }
    return messages;
}

struct ListWindow {
    explicit ListWindow(vx::test::VirtualScheduler& scheduler, QSize size = {450, 700}) : list({}, nullptr, scheduler)
    {
        list.resize(size);
    }
    void show()
    {
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QApplication::processEvents();
    }
    // Where row `index` sits in the view.
    int rowY(std::size_t index) const { return list.rowRect(index).top() - list.scrollOffset(); }
    CoreMessageListView list;
};

// The text the view shows for `markdown`.
QString listShownText(const QString& markdown)
{
    QString shown;
    for (const MarkdownRun& run : renderInlineMarkdown(markdown))
        shown += run.text;
    return shown;
}

// A display frame of the list: its timer, then the layouts and the paint it posts.
void listFrame(vx::test::VirtualScheduler& scheduler)
{
    scheduler.advance(Milliseconds(17));
    QApplication::sendPostedEvents();
    QApplication::sendPostedEvents();
}

TEST(MessageList, BuildsOnlyRowsNearTheViewAndOpensAtTheEnd)
{
    vx::test::VirtualScheduler scheduler;
    ListWindow window(scheduler);
    window.list.setMessages(listConversation(200));
    EXPECT_EQ(window.list.builtRowCount(), 0u); // nothing before it is shown
    window.show();
    CoreMessageListView& list = window.list;
    EXPECT_GT(list.builtRowCount(), 0u);
    EXPECT_LT(list.builtRowCount(), 40u);
    EXPECT_TRUE(list.isAtEnd());
    EXPECT_NE(list.rowView(199), nullptr);
    EXPECT_EQ(list.rowView(0), nullptr);
    EXPECT_FALSE(list.isScrollAnimationRunning()); // the first showing makes no scroll request
    // The last card ends at the bottom of the content, which is the bottom of the view.
    EXPECT_EQ(list.rowRect(199).bottom() + 1, list.contentHeight());
    EXPECT_EQ(list.scrollOffset() + list.containerHeight(), list.contentHeight());

    list.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_NE(list.rowView(0), nullptr);
    EXPECT_EQ(list.rowView(199), nullptr);
    EXPECT_LT(list.builtRowCount(), 40u);
    EXPECT_EQ(list.scrolledId(), QStringLiteral("msg_0"));
}

TEST(MessageList, RowsMeasuredAboveTheViewDoNotMoveWhatIsInView)
{
    vx::test::VirtualScheduler scheduler;
    ListWindow window(scheduler);
    window.list.setMessages(listConversation(200));
    window.show();
    CoreMessageListView& list = window.list;
    // Scroll up as a user would, a step at a time; a row in view moves by the step only.
    int checked = 0;
    while (list.scrollOffset() > 0) {
        std::size_t watched = 0;
        for (std::size_t i = 0; i < list.rowCount(); ++i)
            if (window.rowY(i) >= 0 && list.rowView(i)) {
                watched = i;
                break;
            }
        const int before = window.rowY(watched);
        const int step = std::min(150, list.scrollOffset());
        list.verticalScrollBar()->setValue(list.scrollOffset() - step);
        QApplication::processEvents();
        ASSERT_EQ(window.rowY(watched), before + step) << "row " << watched << " at offset " << list.scrollOffset();
        ASSERT_EQ(list.rowView(watched)->geometry().top() + MessageView::overflowMargins().top(),
                  list.rowRect(watched).top());
        ++checked;
    }
    EXPECT_GT(checked, 20);
    EXPECT_EQ(list.scrolledId(), QStringLiteral("msg_0"));
    // By now every row up here is measured: its box is its view's height.
    const QMargins overflow = MessageView::overflowMargins();
    EXPECT_EQ(list.rowRect(0).height(),
              list.rowView(0)->heightForWidth(list.viewport()->width() + overflow.left() + overflow.right()) - overflow.top()
                  - overflow.bottom());
}

TEST(MessageList, ZoomMeasuresEveryRowAgain)
{
    vx::test::VirtualScheduler scheduler;
    ListWindow window(scheduler);
    window.list.setMessages(listConversation(50));
    window.show();
    CoreMessageListView& list = window.list;
    const std::size_t last = list.rowCount() - 1;
    const int before = list.rowRect(last).height();
    setZoomLevel(&list, 2.0);
    // The new type size travels up through the card's layouts over a few turns of the loop.
    EXPECT_TRUE(vx::test::waitUntil([&] { return list.rowRect(last).height() > before * 3 / 2; }));
    QApplication::processEvents();
    EXPECT_TRUE(list.isAtEnd());
    const QMargins overflow = MessageView::overflowMargins();
    EXPECT_EQ(list.rowRect(last).height(),
              list.rowView(last)->heightForWidth(list.viewport()->width() + overflow.left() + overflow.right())
                  - overflow.top() - overflow.bottom());
}

TEST(MessageList, ZoomLaysOutWhatIsInViewFirstAndTheRestInTheFrameAfter)
{
    vx::test::VirtualScheduler scheduler;
    ListWindow window(scheduler);
    window.list.setMessages(listConversation(200));
    window.show();
    CoreMessageListView& list = window.list;
    const QMargins overflow = MessageView::overflowMargins();
    const auto inView = [&](std::size_t i) {
        const QRect row = list.rowRect(i);
        return row.height() > 0 && row.bottom() >= list.scrollOffset()
               && row.top() < list.scrollOffset() + list.containerHeight();
    };
    const auto fontOf = [&](std::size_t i) {
        return qobject_cast<TextPartView*>(list.rowView(i)->partView(0))->textView()->document()->defaultFont().pointSizeF();
    };
    const auto measured = [&](std::size_t i) {
        const int width = list.viewport()->width() + overflow.left() + overflow.right();
        return list.rowRect(i).height() == list.rowView(i)->heightForWidth(width) - overflow.top() - overflow.bottom();
    };
    const qreal before = fontOf(199);
    std::size_t built = 0, outOfView = 0;
    for (std::size_t i = 0; i < list.rowCount(); ++i)
        if (list.rowView(i)) {
            ++built;
            outOfView += inView(i) ? 0 : 1;
        }
    ASSERT_GT(outOfView, 0u);

    setZoomLevel(&list, 1.5);
    QApplication::sendPostedEvents();
    // What is in view has the new size and its new height, and the end is still in view;
    // rows built beyond the view wait for the next frame.
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < list.rowCount(); ++i) {
        if (!list.rowView(i))
            continue;
        if (inView(i)) {
            EXPECT_NEAR(fontOf(i), before * 1.5, 1e-6) << "row " << i;
            EXPECT_TRUE(measured(i)) << "row " << i;
        } else if (std::abs(fontOf(i) - before) < 1e-6) {
            ++waiting;
        }
    }
    EXPECT_TRUE(list.isAtEnd());
    EXPECT_GT(waiting, 0u);

    listFrame(scheduler);
    std::size_t rebuilt = 0;
    for (std::size_t i = 0; i < list.rowCount(); ++i) {
        if (!list.rowView(i))
            continue;
        ++rebuilt;
        EXPECT_NEAR(fontOf(i), before * 1.5, 1e-6) << "row " << i;
        EXPECT_TRUE(measured(i)) << "row " << i;
    }
    EXPECT_GT(rebuilt, built / 2);
    EXPECT_TRUE(list.isAtEnd());
}

TEST(MessageList, ShortConversationRestsAtTheBottomOfEightHundred)
{
    vx::test::VirtualScheduler scheduler;
    ListWindow window(scheduler, {450, 500});
    window.list.setMessages({userText(QStringLiteral("u1"), QStringLiteral("Hello")),
                             message(QStringLiteral("empty"), ChatMessageRole::assistant, {}),
                             assistantText(QStringLiteral("a1"), QStringLiteral("Hi there"))});
    window.show();
    CoreMessageListView& list = window.list;
    EXPECT_EQ(list.contentHeight(), 800);
    EXPECT_EQ(list.rowRect(2).bottom() + 1, 800);
    // The message without parts leaves no trace: no height, no spacing.
    EXPECT_EQ(list.rowRect(1).height(), 0);
    EXPECT_EQ(list.rowView(1), nullptr);
    EXPECT_EQ(list.rowRect(2).top(), list.rowRect(0).bottom() + 1 + CoreMessageListView::rowSpacing);
    EXPECT_EQ(list.scrollOffset(), 300);
    // The user's card at the trailing edge, the assistant's at the leading edge.
    const auto card = [&](std::size_t i) {
        Bubble* bubble = list.rowView(i)->bubble();
        return bubble->mapTo(list.viewport(), bubble->cardRect().topLeft());
    };
    EXPECT_GT(card(0).x(), 200);
    EXPECT_EQ(card(2).x(), 0);
}

TEST(MessageList, LoadingRowOnlyWhileAReplyIsAwaited)
{
    struct Case {
        const char* name;
        bool loading;
        std::vector<Message> messages;
        bool shown;
    };
    const Message user = userText(QStringLiteral("u"), QStringLiteral("question"));
    const Message partless = message(QStringLiteral("a"), ChatMessageRole::assistant, {});
    const Message answer = assistantText(QStringLiteral("a"), QStringLiteral("answer"), StreamedTextState::streaming);
    const Case cases[] = {
        {"empty conversation", true, {}, false},
        {"just sent", true, {user}, true},
        {"answer without parts yet", true, {user, partless}, true},
        {"answer has a part", true, {user, answer}, false},
        {"not loading, last is the user's", false, {user}, false},
        {"not loading, answer without parts", false, {user, partless}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vx::test::VirtualScheduler scheduler;
        ListWindow window(scheduler);
        window.list.setMessages(c.messages);
        window.list.setLoadingResponse(c.loading);
        window.show();
        EXPECT_EQ(window.list.isLoadingRowShown(), c.shown);
        EXPECT_EQ(window.list.loadingRow()->isVisible(), c.shown);
        if (c.shown) {
            // Below the messages, at the leading edge, dots pulsing, within view.
            const QRect row = window.list.loadingRow()->geometry().translated(0, -window.list.scrollOffset());
            EXPECT_EQ(row.left() + MessageView::overflowMargins().left(), 0);
            EXPECT_LE(row.bottom(), window.list.containerHeight() + MessageView::overflowMargins().bottom());
            EXPECT_TRUE(window.list.loadingDots()->isAnimating());
        }
    }
}

TEST(MessageList, AnAnswerKeepsItsRowIntoTheHistoryAndSharedIdsBothShow)
{
    vx::test::VirtualScheduler scheduler;
    ListWindow window(scheduler);
    const Message user = userText(QStringLiteral("u"), QStringLiteral("question"));
    window.list.setMessages({user, assistantText(QStringLiteral("a"), QStringLiteral("ans"), StreamedTextState::streaming)});
    window.show();
    MessageView* row = window.list.rowView(1);
    ASSERT_NE(row, nullptr);
    QWidget* textView = row->partView(0);
    window.list.setMessages({user, assistantText(QStringLiteral("a"), QStringLiteral("answer"))});
    EXPECT_EQ(window.list.rowView(1), row);
    EXPECT_EQ(row->partView(0), textView);
    EXPECT_EQ(qobject_cast<TextPartView*>(textView)->textView()->caret(), std::nullopt);

    // Two messages with one id: two rows, each with its own view.
    window.list.setMessages({user, userText(QStringLiteral("u"), QStringLiteral("again"))});
    ASSERT_EQ(window.list.rowCount(), 2u);
    ASSERT_NE(window.list.rowView(0), nullptr);
    ASSERT_NE(window.list.rowView(1), nullptr);
    EXPECT_NE(window.list.rowView(0), window.list.rowView(1));
    EXPECT_EQ(window.list.rowView(1)->message().parts[0], textPart(QStringLiteral("again")));
}

TEST(MessageList, GrowthFollowsTheEndOnlyWhileTheUserIsThere)
{
    vx::test::VirtualScheduler scheduler;
    ListWindow window(scheduler);
    std::vector<Message> messages = listConversation(30);
    QString answer = QStringLiteral("Streaming");
    messages.push_back(assistantText(QStringLiteral("answer"), answer, StreamedTextState::streaming));
    window.list.setMessages(messages);
    window.show();
    CoreMessageListView& list = window.list;
    for (int i = 0; i < 10; ++i) {
        answer += QStringLiteral("\nmore text of the answer");
        list.updateMessage(assistantText(QStringLiteral("answer"), answer, StreamedTextState::streaming));
        listFrame(scheduler);
        EXPECT_TRUE(list.isAtEnd());
        EXPECT_FALSE(list.isScrollAnimationRunning()); // growth makes no scroll request
    }
    // The user scrolls up: what is in view stays put while the answer grows.
    list.verticalScrollBar()->setValue(list.scrollOffset() - 400);
    QApplication::processEvents();
    const int offset = list.scrollOffset();
    std::size_t watched = 0;
    while (window.rowY(watched) < 0)
        ++watched;
    const int y = window.rowY(watched);
    const int grownFrom = list.contentHeight();
    for (int i = 0; i < 10; ++i) {
        answer += QStringLiteral("\nmore text of the answer");
        list.updateMessage(assistantText(QStringLiteral("answer"), answer, StreamedTextState::streaming));
        listFrame(scheduler);
    }
    EXPECT_GT(list.contentHeight(), grownFrom);
    EXPECT_EQ(list.scrollOffset(), offset);
    EXPECT_EQ(window.rowY(watched), y);
    EXPECT_FALSE(list.isAtEnd());
    // Back at the end, it follows again.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    answer += QStringLiteral("\nlast line");
    const int before = list.contentHeight();
    list.updateMessage(assistantText(QStringLiteral("answer"), answer, StreamedTextState::streaming));
    listFrame(scheduler);
    EXPECT_GT(list.contentHeight(), before);
    EXPECT_TRUE(list.isAtEnd());
}

TEST(MessageList, AStreamedAnswerIsShownOncePerFrameAndOnlyItsLastParagraphIsLaidOutAgain)
{
    vx::test::VirtualScheduler scheduler;
    ListWindow window(scheduler);
    std::vector<Message> messages = listConversation(30);
    // Many closed paragraphs above the one being written, each wider than the list.
    QString answer;
    for (int i = 0; i < 60; ++i)
        answer +=
            QStringLiteral("Paragraph %1 with **bold** words and a `code` span, long enough to wrap over a line or two "
                           "in a list of this width.\n\n")
                .arg(i);
    messages.push_back(assistantText(QStringLiteral("answer"), answer, StreamedTextState::streaming));
    window.list.setMessages(messages);
    window.show();
    listFrame(scheduler);
    CoreMessageListView& list = window.list;
    ASSERT_NE(list.rowView(30), nullptr);
    MarkdownTextView* text = qobject_cast<TextPartView*>(list.rowView(30)->partView(0))->textView();
    QTextDocument* document = text->document();
    // The paragraph being written, after the blank line that closed the one before.
    const qreal openParagraphTop = document->documentLayout()->blockBoundingRect(document->lastBlock().previous()).top();
    ASSERT_GT(openParagraphTop, 1000);

    // What is written into the document (not the caret's blinking), what is laid out again,
    // and whether anything paints while a snapshot is handed over.
    int writes = 0;
    QObject::connect(document, &QTextDocument::contentsChange, document, [&](int, int, int added) {
        if (added > 1)
            ++writes;
    });
    qreal highestRelayout = openParagraphTop;
    QObject::connect(document->documentLayout(), &QAbstractTextDocumentLayout::update, document,
                     [&](const QRectF& rect) { highestRelayout = std::min(highestRelayout, rect.top()); });
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    text->viewport()->installEventFilter(&counter);

    const int frames = 12;
    for (int frame = 0; frame < frames; ++frame) {
        for (int snapshot = 0; snapshot < 3; ++snapshot) {
            answer += QStringLiteral("more *words* ");
            const int paints = counter.paints;
            list.updateMessage(assistantText(QStringLiteral("answer"), answer, StreamedTextState::streaming));
            EXPECT_EQ(counter.paints, paints) << "a snapshot painted while it was handed over";
        }
        listFrame(scheduler);
        // The frame shows the newest snapshot, caret after it, at the end of the list.
        ASSERT_EQ(text->plainText(), listShownText(answer)) << "frame " << frame;
        ASSERT_NE(text->caret(), std::nullopt);
        EXPECT_TRUE(list.isAtEnd());
    }
    // One write per frame, not one per snapshot: the first after a quiet moment at once, the
    // others when their frame is over.
    EXPECT_LE(writes, frames + 1);
    EXPECT_GE(writes, frames);
    EXPECT_GE(highestRelayout, openParagraphTop - 1); // the closed paragraphs keep their layout
    EXPECT_GT(counter.paints, 0);
    const QMargins overflow = MessageView::overflowMargins();
    EXPECT_EQ(list.rowRect(30).height(),
              list.rowView(30)->heightForWidth(list.viewport()->width() + overflow.left() + overflow.right())
                  - overflow.top() - overflow.bottom());
}

// An answer streams into the end of a list, frame by frame, wrapping onto new lines and opening
// new paragraphs. Whatever each frame repainted, the screen then shows what painting the list
// afresh shows; over a backdrop of its own the list scrolls by copying, and a frame repaints
// only what came into view and what the answer changed, never the whole view.
TEST(MessageList, AStreamedAnswerRepaintsOnlyWhatChangedAndLooksAsPaintedAfresh)
{
    struct PaintedArea : QObject {
        qint64 area = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                    area += qint64(rect.width()) * rect.height();
            return false;
        }
    };
    for (const bool backdrop : {true, false}) {
        SCOPED_TRACE(backdrop ? "over a backdrop" : "without a backdrop");
        vx::test::VirtualScheduler scheduler;
        ListWindow window(scheduler);
        CoreMessageListView& list = window.list;
        if (backdrop)
            list.fillWithWindowColour();
        std::vector<Message> messages = listConversation(30);
        QString answer = QStringLiteral("A first paragraph of the answer, with **bold** and `code`.\n\n");
        messages.push_back(assistantText(QStringLiteral("answer"), answer, StreamedTextState::streaming));
        list.setMessages(messages);
        window.show();
        listFrame(scheduler);
        PaintedArea painted;
        list.viewport()->installEventFilter(&painted);
        const qint64 viewArea = qint64(list.viewport()->width()) * list.viewport()->height();
        const int startHeight = list.contentHeight();
        qint64 largest = 0;
        for (int frame = 0; frame < 45; ++frame) {
            answer +=
                frame % 15 == 14 ? QStringLiteral("\n\n- an item with *emphasis* ") : QStringLiteral("more *words* here ");
            list.updateMessage(assistantText(QStringLiteral("answer"), answer, StreamedTextState::streaming));
            painted.area = 0;
            listFrame(scheduler);
            ASSERT_TRUE(list.isAtEnd());
            largest = std::max(largest, painted.area);
            const QImage shown = list.screen()->grabWindow(list.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage afresh = list.grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), afresh.size());
            // A gradient painted in a part of its card may round a channel the other way.
            int differing = 0, firstRow = -1;
            for (int y = 0; y < shown.height(); ++y) {
                const auto* shownRow = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
                const auto* afreshRow = reinterpret_cast<const QRgb*>(afresh.constScanLine(y));
                for (int x = 0; x < shown.width(); ++x) {
                    const QRgb a = shownRow[x], b = afreshRow[x];
                    if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2
                        || std::abs(qBlue(a) - qBlue(b)) > 2) {
                        ++differing;
                        if (firstRow < 0)
                            firstRow = y;
                    }
                }
            }
            ASSERT_EQ(differing, 0) << "frame " << frame << ", first at row " << firstRow;
        }
        // The answer grew by many lines, each of which scrolled the list.
        EXPECT_GT(list.contentHeight() - startHeight, 150);
        if (backdrop) {
            EXPECT_LT(largest, viewArea / 2);
        }
    }
}

TEST(MessageList, ANewMessageScrollsToTheLastRowWithASpring)
{
    vx::test::VirtualScheduler scheduler;
    ListWindow window(scheduler);
    std::vector<Message> messages = listConversation(40);
    window.list.setMessages(messages);
    window.show();
    CoreMessageListView& list = window.list;
    list.verticalScrollBar()->setValue(200);
    QApplication::processEvents();
    // Rows measured above may have moved the offset from 200, never what is in view.
    const int start = list.scrollOffset();
    ASSERT_LT(start, list.maximumScrollOffset() - 1000);

    // The same number of messages: no scroll request.
    messages.back() = assistantText(messages.back().id, QStringLiteral("replaced"));
    list.setMessages(messages);
    EXPECT_FALSE(list.isScrollAnimationRunning());
    EXPECT_EQ(list.scrollOffset(), start);

    messages.push_back(userText(QStringLiteral("new"), QStringLiteral("A new question")));
    list.setMessages(messages);
    EXPECT_TRUE(list.isScrollAnimationRunning());
    const int distance = list.maximumScrollOffset() - start;
    scheduler.advance(Milliseconds(150));
    EXPECT_GT(list.scrollOffset(), start + distance / 3);
    EXPECT_LT(list.scrollOffset(), list.maximumScrollOffset());
    scheduler.advance(Milliseconds(1500));
    EXPECT_FALSE(list.isScrollAnimationRunning());
    EXPECT_TRUE(list.isAtEnd());
    EXPECT_EQ(list.scrolledId().has_value(), true);
    EXPECT_NE(list.rowView(list.rowCount() - 1), nullptr);
}

TEST(MessageList, WheelOverMessageTextScrollsTheList)
{
    vx::test::VirtualScheduler scheduler;
    ListWindow window(scheduler);
    window.list.setMessages(listConversation(60));
    window.show();
    CoreMessageListView& list = window.list;
    const std::size_t last = list.rowCount() - 1;
    auto* text = qobject_cast<TextPartView*>(list.rowView(last)->partView(0));
    ASSERT_NE(text, nullptr);
    QWidget* target = text->textView()->viewport();
    const int before = list.scrollOffset();
    // A real wheel turn from the X server, over the text.
    const QPoint global = target->mapToGlobal(QPoint(5, 5));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(global.x()), int16_t(global.y()),
                        0);
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 4, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 4, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection);
    const bool scrolled = vx::test::waitUntil([&] { return list.scrollOffset() < before; });
    xcb_disconnect(connection);
    EXPECT_TRUE(scrolled);
}

TEST(FloatingMessageList, FadesTheUpperPartWhileAtTheBottom)
{
    vx::test::VirtualScheduler scheduler;
    FloatingMessageListView floating({}, nullptr, scheduler);
    floating.resize(450, 700);
    floating.list()->setMessages(listConversation(40));
    floating.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating));
    QApplication::processEvents();
    CoreMessageListView* list = floating.list();
    EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list->geometry().bottom() + 1, 700 - 4);
    EXPECT_TRUE(floating.bottomReached());
    EXPECT_EQ(floating.hideProgress(), 1.0);
    // Scrolled to the end, the last card stops 12 above the scroll view's bottom edge.
    EXPECT_EQ(list->rowRect(list->rowCount() - 1).bottom() + 1 + 12 - list->scrollOffset(), list->containerHeight());
    // The four stops with the upper part hidden.
    EXPECT_EQ(floating.maskOpacityAt(0), 0);
    EXPECT_EQ(floating.maskOpacityAt(0.45 * 700 - 1), 0);
    EXPECT_NEAR(floating.maskOpacityAt(0.5 * 700), 1, 1e-9);
    EXPECT_NEAR(floating.maskOpacityAt(0.98 * 700), 1, 1e-9);
    EXPECT_NEAR(floating.maskOpacityAt(0.99 * 700), 0.5, 1e-9);

    // 9 from the end is still the bottom; 10 is not.
    list->verticalScrollBar()->setValue(list->maximumScrollOffset() - 9);
    EXPECT_TRUE(floating.bottomReached());
    list->verticalScrollBar()->setValue(list->maximumScrollOffset() - 10);
    EXPECT_FALSE(floating.bottomReached());
    scheduler.advance(Milliseconds(125));
    EXPECT_GT(floating.hideProgress(), 0.2);
    EXPECT_LT(floating.hideProgress(), 0.8);
    scheduler.advance(Milliseconds(140));
    EXPECT_EQ(floating.hideProgress(), 0.0);
    EXPECT_NEAR(floating.maskOpacityAt(0.01 * 700), 0.5, 1e-9);
    EXPECT_NEAR(floating.maskOpacityAt(0.3 * 700), 1, 1e-9);

    list->verticalScrollBar()->setValue(list->maximumScrollOffset());
    EXPECT_TRUE(floating.bottomReached());
    scheduler.advance(Milliseconds(300));
    EXPECT_EQ(floating.hideProgress(), 1.0);
}

TEST(FloatingMessageList, ShortContentCountsAsTheBottom)
{
    vx::test::VirtualScheduler scheduler;
    FloatingMessageListView floating({}, nullptr, scheduler);
    floating.resize(450, 900);
    floating.list()->setMessages({userText(QStringLiteral("u"), QStringLiteral("hi"))});
    floating.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating));
    QApplication::processEvents();
    EXPECT_EQ(floating.list()->maximumScrollOffset(), 0);
    EXPECT_TRUE(floating.bottomReached());
    EXPECT_EQ(floating.hideProgress(), 1.0);
}

TEST(FloatingMessageList, MaskMakesTheUpperListTransparentOrBlendsIntoTheWindow)
{
    vx::test::VirtualScheduler scheduler;
    QWidget window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(450, 700);
    auto* floating = new FloatingMessageListView({}, &window, scheduler);
    floating->resize(450, 700);
    floating->list()->setMessages(listConversation(40));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    // Opaque content everywhere, for the mask to act on.
    for (int i = 0; i < 2; ++i) {
        QImage image = window.grab().toImage();
        if (i == 0) {
            // Translucent: the upper part of the list is see-through.
            for (int y : {10, 200, 300})
                for (int x = 0; x < 450; x += 5)
                    ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
            // Scrolled up, the whole list shows; back at the bottom the fade returns, also over
            // content that moved while scrolling.
            CoreMessageListView* list = floating->list();
            list->verticalScrollBar()->setValue(list->maximumScrollOffset() - 300);
            scheduler.advance(Milliseconds(300));
            QApplication::processEvents();
            const QImage open = window.grab().toImage();
            int shown = 0;
            for (int x = 0; x < 450; x += 5)
                shown += open.pixelColor(x, 200).alpha() > 0 ? 1 : 0;
            EXPECT_GT(shown, 0);
            list->verticalScrollBar()->setValue(list->maximumScrollOffset());
            scheduler.advance(Milliseconds(300));
            QApplication::processEvents();
            const QImage closed = window.grab().toImage();
            for (int x = 0; x < 450; x += 5)
                ASSERT_EQ(closed.pixelColor(x, 200).alpha(), 0) << x;
            floating->setFadeColor(QColor(20, 20, 22));
        } else {
            // Opaque window: the upper part shows the window's colour.
            for (int y : {10, 200, 300})
                EXPECT_EQ(image.pixelColor(100, y), QColor(20, 20, 22)) << y;
        }
    }
}

} // namespace
} // namespace vx::chatui
