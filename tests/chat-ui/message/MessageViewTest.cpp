#include "chat-ui/common/Bubble.h"
#include "chat-ui/message/MessageView.h"
#include "chat-ui/parts/ReasoningPartView.h"
#include "chat-ui/parts/TextPartView.h"
#include "tests/chat-ui/ViewsTestSupport.h"
#include "tests/support/VirtualScheduler.h"
#include "ui/style/Styles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace vx::chatui {
namespace {

using namespace vx::chatui::fixtures;

// A stand-in for another module's view of source parts: records every value it is handed.
class RecordingPartView : public PartView {
public:
    using PartView::PartView;
    std::vector<MessagePart> received;
    void setPart(const MessagePart& part) override { received.push_back(part); }
};

PartViewMaker messageSourceMaker(int* made)
{
    return [made](const MessagePart& part, QWidget* parent) -> PartView* {
        if (part.kind() != MessagePart::Kind::sourceURL)
            return nullptr;
        ++*made;
        return new RecordingPartView(parent);
    };
}

TEST(MessageView, EachKindOfPartGetsItsView)
{
    int made = 0;
    const PartViewMaker refusesAll = [](const MessagePart&, QWidget*) -> PartView* { return nullptr; };
    MessageView view(message(QStringLiteral("m1"), ChatMessageRole::assistant,
                             {textPart(QStringLiteral("hi")), reasoningPart(QStringLiteral("r")), toolPart(true),
                              sourceUrlPart(QStringLiteral("https://a.example")), Part::stepStart(), toolPart(false),
                              Part::invalid(InvalidPart(QStringLiteral("bad")))}),
                     {refusesAll, messageSourceMaker(&made)});
    ASSERT_EQ(view.partCount(), 7u);
    EXPECT_NE(qobject_cast<TextPartView*>(view.partView(0)), nullptr);
    auto* reasoning = qobject_cast<ReasoningPartView*>(view.partView(1));
    ASSERT_NE(reasoning, nullptr);
    EXPECT_FALSE(reasoning->isExpanded());
    auto* notice = qobject_cast<QLabel*>(view.partView(2));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("An update is required to view this part of the message."));
    EXPECT_TRUE(notice->font().italic());
    EXPECT_EQ(notice->palette().color(QPalette::WindowText).rgb(), style::danger().rgb());
    EXPECT_NEAR(notice->palette().color(QPalette::WindowText).alphaF(), 0.5, 0.01);
    auto* source = dynamic_cast<RecordingPartView*>(view.partView(3));
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->received.size(), 1u);
    EXPECT_EQ(source->received[0], sourceUrlPart(QStringLiteral("https://a.example")));
    EXPECT_EQ(source->parentWidget()->parentWidget(), view.bubble());
    // A step start, a tool no maker draws and an invalid part show nothing.
    for (std::size_t index : {4u, 5u, 6u})
        EXPECT_TRUE(view.partView(index)->isHidden()) << index;
    EXPECT_EQ(made, 1);
}

TEST(MessageView, AViewKeepsItsStateWhileItsPositionKeepsItsKind)
{
    int made = 0;
    vx::test::VirtualScheduler scheduler;
    MessageView view(message(QStringLiteral("m1"), ChatMessageRole::assistant,
                             {reasoningPart(QStringLiteral("r"), StreamedTextState::streaming)}),
                     {messageSourceMaker(&made)}, nullptr, scheduler);
    auto* reasoning = qobject_cast<ReasoningPartView*>(view.partView(0));
    reasoning->setExpanded(true);
    view.setMessage(message(QStringLiteral("m1"), ChatMessageRole::assistant,
                            {reasoningPart(QStringLiteral("r, more"), StreamedTextState::done),
                             textPart(QStringLiteral("A")), sourceUrlPart(QStringLiteral("https://a.example"))}));
    EXPECT_EQ(view.partView(0), reasoning);
    EXPECT_TRUE(reasoning->isExpanded());
    EXPECT_EQ(reasoning->textView()->text(), QStringLiteral("r, more"));
    auto* text = view.partView(1);
    auto* source = dynamic_cast<RecordingPartView*>(view.partView(2));
    ASSERT_NE(source, nullptr);

    // The same value again reaches no view; a newer one reaches only the changed part.
    view.setMessage(message(QStringLiteral("m1"), ChatMessageRole::assistant,
                            {reasoningPart(QStringLiteral("r, more"), StreamedTextState::done),
                             textPart(QStringLiteral("AB")), sourceUrlPart(QStringLiteral("https://a.example"))}));
    EXPECT_EQ(view.partView(1), text);
    EXPECT_EQ(qobject_cast<TextPartView*>(text)->textView()->plainText(), QStringLiteral("AB"));
    EXPECT_EQ(source->received.size(), 1u);

    // Another kind at a position: a fresh view there; the rest stay.
    QPointer<QWidget> oldReasoning = reasoning;
    view.setMessage(message(QStringLiteral("m1"), ChatMessageRole::assistant,
                            {textPart(QStringLiteral("now text")), textPart(QStringLiteral("AB"))}));
    EXPECT_TRUE(oldReasoning.isNull());
    EXPECT_NE(qobject_cast<TextPartView*>(view.partView(0)), nullptr);
    EXPECT_EQ(view.partView(1), text);
    EXPECT_EQ(view.partCount(), 2u);
    EXPECT_EQ(made, 1);
}

TEST(MessageView, CardSitsByRoleAndWrapsItsContent)
{
    struct Case {
        ChatMessageRole role;
        BubbleStyle style;
        bool trailing;
    };
    for (const Case c : {Case{ChatMessageRole::user, BubbleStyle::primary, true},
                         Case{ChatMessageRole::assistant, BubbleStyle::dark, false},
                         Case{ChatMessageRole::system, BubbleStyle::dark, false}}) {
        MessageView view(message(QStringLiteral("m"), c.role, {textPart(QStringLiteral("Short"))}));
        view.resize(600, view.heightForWidth(600));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QApplication::processEvents();
        EXPECT_EQ(view.bubble()->style(), c.style);
        const QRect card = view.bubble()->cardRect().translated(view.bubble()->pos());
        const QMargins overflow = MessageView::overflowMargins();
        EXPECT_LT(card.width(), 200);
        if (c.trailing)
            EXPECT_EQ(card.right(), 600 - overflow.right() - 1);
        else
            EXPECT_EQ(card.left(), overflow.left());
        // Padding 16 across and 12 down to the text, which is white.
        auto* text = qobject_cast<TextPartView*>(view.partView(0));
        const QRect textRect(text->mapTo(&view, QPoint(0, 0)), text->size());
        EXPECT_EQ(textRect.left() - card.left(), 16);
        EXPECT_EQ(textRect.top() - card.top(), 12);
        EXPECT_EQ(card.bottom() - textRect.bottom(), 12);
        EXPECT_EQ(text->textView()->palette().color(QPalette::Text), QColor(Qt::white));
    }
}

TEST(MessageView, NoPartsNoTraceButPartsThatShowNothingStillGetACard)
{
    MessageView empty(message(QStringLiteral("m"), ChatMessageRole::assistant, {}));
    EXPECT_FALSE(empty.showsCard());
    EXPECT_EQ(empty.heightForWidth(500), 0);
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));

    MessageView stepOnly(message(QStringLiteral("m"), ChatMessageRole::assistant, {Part::stepStart()}));
    EXPECT_TRUE(stepOnly.showsCard());
    const QMargins overflow = MessageView::overflowMargins();
    EXPECT_EQ(stepOnly.heightForWidth(500), 12 + 12 + overflow.top() + overflow.bottom());
    // A snapshot that gains its first part gets its card.
    empty.setMessage(assistantText(QStringLiteral("m"), QStringLiteral("first")));
    EXPECT_TRUE(empty.showsCard());
    EXPECT_GT(empty.heightForWidth(500), 24);
}

} // namespace
} // namespace vx::chatui
