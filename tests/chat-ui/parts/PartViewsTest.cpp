#include "chat-ui/common/CircularIconButton.h"
#include "chat-ui/common/Zoom.h"
#include "chat-ui/parts/ReasoningPartView.h"
#include "chat-ui/parts/TextPartView.h"
#include "tests/chat-ui/ViewsTestSupport.h"
#include "tests/support/VirtualScheduler.h"
#include "ui/shimmer/ShimmerEffect.h"
#include "ui/style/Styles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QVBoxLayout>

namespace vx::chatui {
namespace {

using namespace vx::chatui::fixtures;

constexpr QChar partsCaretOn(0x258F);
constexpr QChar partsCaretOff(0x200B);

qreal partsPixels(const QFont& font, const QWidget* widget)
{
    return font.pointSizeF() * widget->logicalDpiY() / 72.0;
}

// The character formats that matter, character by character, of the document's text.
std::vector<std::tuple<QChar, int, bool, bool, QString>> partsFormats(const QTextDocument& document, int length)
{
    std::vector<std::tuple<QChar, int, bool, bool, QString>> formats;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            for (QChar c : fragment.text())
                if (int(formats.size()) < length)
                    formats.emplace_back(c, format.fontWeight(), format.fontItalic(), format.fontStrikeOut(),
                                         format.anchorHref());
        }
        if (int(formats.size()) < length && block.next().isValid())
            formats.emplace_back(u'\n', 0, false, false, QString());
    }
    return formats;
}

TEST(TextPartView, SelectionContextTextShowsNothingWhateverItsState)
{
    struct Case {
        QString text;
        bool hidden;
    };
    const Case cases[] = {
        {QStringLiteral("<selectionContext>{\"selection\":\"x\"}"), true},
        {QStringLiteral("<selectionContext>"), true},
        {QStringLiteral("<SelectionContext>shown"), false},
        {QStringLiteral(" <selectionContext>shown"), false},
        {QStringLiteral("text then <selectionContext>"), false},
    };
    for (const Case& c : cases) {
        for (const auto state : {std::optional(StreamedTextState::streaming), std::optional(StreamedTextState::done),
                                 std::optional<StreamedTextState>()}) {
            SCOPED_TRACE(c.text.toStdString());
            vx::test::VirtualScheduler scheduler;
            QWidget host;
            auto* layout = new QVBoxLayout(&host);
            auto* view = new TextPartView(&host, scheduler);
            view->setPart(textPart(c.text, state));
            layout->addWidget(view);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            EXPECT_EQ(view->isSelectionContext(), c.hidden);
            EXPECT_EQ(view->isVisible(), !c.hidden);
            if (c.hidden)
                EXPECT_EQ(scheduler.pendingTimers(), 0u);
            else
                EXPECT_EQ(view->textView()->plainText(), c.text);
        }
    }
}

TEST(TextPartView, CaretBlinksByTheHalfSecondsSampledEverySixTenths)
{
    vx::test::VirtualScheduler scheduler; // 2026-01-01 00:00:00 UTC: an even half-second
    TextPartView view(nullptr, scheduler);
    view.setPart(textPart(QStringLiteral("Hello"), StreamedTextState::streaming));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    MarkdownTextView* text = view.textView();
    EXPECT_EQ(text->caret(), partsCaretOn);
    // Entries at 0.6 s (n = 1), 1.2 s (n = 2), 1.8 s (n = 3), 2.4 s (n = 4), 3.0 s (n = 6).
    const QChar expected[] = {partsCaretOff, partsCaretOn, partsCaretOff, partsCaretOn, partsCaretOn};
    for (QChar caret : expected) {
        scheduler.advance(Milliseconds(600));
        EXPECT_EQ(text->caret(), caret);
    }
    // The caret sits right after the last character, in the brand colour, in the text's font.
    const QString documentText = text->document()->toPlainText();
    EXPECT_EQ(documentText, QStringLiteral("Hello") + partsCaretOn);
    QTextCursor last(text->document());
    last.setPosition(documentText.size());
    EXPECT_EQ(last.charFormat().foreground().color(), style::brand());
    EXPECT_EQ(last.charFormat().font().pointSizeF(), text->document()->defaultFont().pointSizeF());
    EXPECT_EQ(text->plainText(), QStringLiteral("Hello"));

    // A new value starts a fresh schedule: an entry now (3.3 s, n = 6), the next 0.6 s later.
    scheduler.advance(Milliseconds(300));
    view.setPart(textPart(QStringLiteral("Hello there"), StreamedTextState::streaming));
    EXPECT_EQ(text->caret(), partsCaretOn);
    scheduler.advance(Milliseconds(400)); // 3.7 s: the old schedule would have fired at 3.6
    EXPECT_EQ(text->caret(), partsCaretOn);
    scheduler.advance(Milliseconds(200)); // 3.9 s: n = 7
    EXPECT_EQ(text->caret(), partsCaretOff);

    // Not on screen: no timeline.
    view.hide();
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    view.show();
    EXPECT_EQ(scheduler.pendingTimers(), 1u);

    // Finished: the same text without the caret, and the timeline stops.
    view.setPart(textPart(QStringLiteral("Hello there"), StreamedTextState::done));
    EXPECT_EQ(text->caret(), std::nullopt);
    EXPECT_EQ(text->document()->toPlainText(), QStringLiteral("Hello there"));
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(TextPartView, WithoutAStateNoCaretAndEmptyStreamingTextShowsOnlyTheCaret)
{
    vx::test::VirtualScheduler scheduler;
    TextPartView stateless(nullptr, scheduler);
    stateless.setPart(textPart(QStringLiteral("*done*"), std::nullopt));
    EXPECT_EQ(stateless.textView()->caret(), std::nullopt);
    EXPECT_EQ(stateless.textView()->document()->toPlainText(), QStringLiteral("done"));

    TextPartView empty(nullptr, scheduler);
    empty.setPart(textPart(QString(), StreamedTextState::streaming));
    EXPECT_EQ(empty.textView()->document()->toPlainText(), QString(partsCaretOn));
    EXPECT_GT(empty.textView()->heightForWidth(200), 0);
}

TEST(TextPartView, CopiedTextNeverCarriesTheCaret)
{
    vx::test::VirtualScheduler scheduler;
    TextPartView view(nullptr, scheduler);
    view.setPart(textPart(QStringLiteral("**Copy** me"), StreamedTextState::streaming));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.textView()->selectAll();
    view.textView()->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Copy me"));
}

TEST(TextPartView, FontFollowsTheZoomLevel)
{
    for (const auto& [zoom, text, reasoning] :
         {std::tuple(2.0, 28.0, 24.0), std::tuple(0.5, 7.0, 6.0), std::tuple(1.0, 14.0, 12.0)}) {
        QWidget root;
        auto* textView = new TextPartView(&root);
        auto* reasoningView = new ReasoningPartView(&root);
        textView->setPart(textPart(QStringLiteral("a **b**")));
        reasoningView->setPart(reasoningPart(QStringLiteral("why")));
        setZoomLevel(&root, zoom);
        EXPECT_NEAR(partsPixels(textView->textView()->document()->defaultFont(), textView), text, 1e-9);
        // The runs are written again in the new size.
        const auto formats = textView->textView()->document()->begin().begin().fragment().charFormat();
        EXPECT_NEAR(partsPixels(formats.font(), textView), text, 1e-9);
        EXPECT_NEAR(partsPixels(reasoningView->titleLabel()->font(), reasoningView), reasoning, 1e-9);
        EXPECT_DOUBLE_EQ(reasoningView->chevron()->diameter(), reasoning);
    }
}

TEST(MarkdownTextView, SnapshotsPatchTheDocumentFromTheFirstChangedRun)
{
    MarkdownTextView view;
    QTextDocument* document = view.document();
    view.setRuns(renderInlineMarkdown(u"Hello wor"));
    view.setRuns(renderInlineMarkdown(u"Hello world"));
    EXPECT_EQ(view.lastRewriteStart(), 9); // only the new characters
    view.setRuns(renderInlineMarkdown(u"Hello world, **bo"));
    EXPECT_EQ(view.lastRewriteStart(), 11);
    view.setRuns(renderInlineMarkdown(u"Hello world, **bold**"));
    EXPECT_EQ(view.lastRewriteStart(), 13); // the literal "**bo" became a bold run
    EXPECT_EQ(document->toPlainText(), QStringLiteral("Hello world, bold"));
    EXPECT_EQ(view.plainText(), QStringLiteral("Hello world, bold"));
    EXPECT_EQ(view.document(), document);
    const int before = view.lastRewriteStart();
    view.setRuns(renderInlineMarkdown(u"Hello world, **bold**"));
    EXPECT_EQ(view.lastRewriteStart(), before); // nothing to do
}

TEST(MarkdownTextView, EveryPrefixOfAStreamedAnswerLooksLikeTheSameTextWrittenAfresh)
{
    const QString answer = QStringLiteral("# Plan\n\nFirst **bold _and_ italic** then `code` and ~~old~~ text.\n"
                                          "- a [link](https://example.com/x) and <https://auto.example>\n"
                                          "```\nfenced *as written*\n```\n"
                                          "Tail with \\*escapes\\* and  two  spaces\nand *em*!");
    MarkdownTextView streamed;
    streamed.setCaret(partsCaretOn, style::brand());
    // And as a text part streams it: only what follows the closed paragraphs is written again.
    vx::test::VirtualScheduler scheduler; // an even half-second: the caret is on
    TextPartView part(nullptr, scheduler);
    for (int length = 1; length <= answer.size(); ++length) {
        const QString prefix = answer.left(length);
        streamed.setRuns(renderInlineMarkdown(prefix));
        part.setPart(textPart(prefix, StreamedTextState::streaming));
        MarkdownTextView fresh;
        fresh.setRuns(renderInlineMarkdown(prefix));
        const int shown = int(fresh.plainText().size());
        ASSERT_EQ(streamed.document()->toPlainText(), fresh.document()->toPlainText() + partsCaretOn) << "length " << length;
        ASSERT_EQ(partsFormats(*streamed.document(), shown), partsFormats(*fresh.document(), shown)) << "length " << length;
        const QTextDocument* partDocument = part.textView()->document();
        ASSERT_EQ(partDocument->toPlainText(), fresh.document()->toPlainText() + partsCaretOn) << "length " << length;
        ASSERT_EQ(part.textView()->runs(), fresh.runs()) << "length " << length;
        ASSERT_EQ(partsFormats(*partDocument, shown), partsFormats(*fresh.document(), shown)) << "length " << length;
    }
}

// Lines keep their shaped glyphs between paints: what is painted after the text grew, after a
// narrower width and after a new type size is what the same text painted afresh shows.
TEST(MarkdownTextView, AStreamedAnswerPaintsAsTheSameTextWrittenAfresh)
{
    const QString answer =
        QStringLiteral("First **bold _and_ italic** then `code` and ~~old~~ text that wraps over a few lines here.\n\n"
                       "- a [link](https://example.com/x) and more words to wrap\nTail with *em*!");
    MarkdownTextView streamed;
    streamed.resize(180, 400);
    streamed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&streamed));
    const auto paintsLikeFresh = [&](const QString& prefix) {
        MarkdownTextView fresh;
        fresh.setBaseFont(streamed.document()->defaultFont());
        fresh.setRuns(renderInlineMarkdown(prefix));
        fresh.resize(streamed.size());
        return streamed.grab().toImage() == fresh.grab().toImage();
    };
    for (int length = 7; length <= answer.size(); length += 23) {
        streamed.setRuns(renderInlineMarkdown(answer.left(length)));
        streamed.grab(); // painted once, and painted again below
        ASSERT_TRUE(paintsLikeFresh(answer.left(length))) << "length " << length;
    }
    streamed.setRuns(renderInlineMarkdown(answer));
    streamed.grab();
    streamed.resize(120, 400);
    EXPECT_TRUE(paintsLikeFresh(answer));
    QFont larger = streamed.document()->defaultFont();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    streamed.setBaseFont(larger);
    EXPECT_TRUE(paintsLikeFresh(answer));
}

// A text many screens tall grows paragraph by paragraph, as tall as its text: each snapshot
// repaints from the paragraph it changed down, never the paragraphs above it, wherever the
// document's layout keeps its checkpoints.
TEST(MarkdownTextView, AGrowingTextRepaintsOnlyFromTheParagraphItChanged)
{
    QWidget window;
    window.resize(320, 6000);
    auto* view = new MarkdownTextView(&window);
    view->setCaret(partsCaretOn, style::brand());
    view->resize(300, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::sendPostedEvents();
    struct PaintTop : QObject {
        int top = INT_MAX;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                top = std::min(top, static_cast<QPaintEvent*>(event)->region().boundingRect().top());
            return false;
        }
    } painted;
    view->viewport()->installEventFilter(&painted);
    QString text;
    int paints = 0;
    for (int paragraph = 0; view->height() < 5000; ++paragraph) {
        ASSERT_LT(paragraph, 400);
        for (int words = 0; words < 4; ++words) {
            text += QStringLiteral("Paragraph %1 goes on with *a few* words, %2 ").arg(paragraph).arg(words);
            if (words == 3)
                text += QStringLiteral("\n\n");
            painted.top = INT_MAX;
            view->setRuns(renderInlineMarkdown(text));
            view->resize(300, view->heightForWidth(300));
            QApplication::sendPostedEvents();
            if (painted.top == INT_MAX)
                continue;
            ++paints;
            // The blank line before the changed paragraph may repaint with it.
            QTextDocument* document = view->document();
            QTextBlock changed = document->findBlock(view->lastRewriteStart());
            if (changed.previous().isValid())
                changed = changed.previous();
            const qreal changedTop = document->documentLayout()->blockBoundingRect(changed).top();
            ASSERT_GE(painted.top, int(changedTop) - 1) << "paragraph " << paragraph << " at " << view->height();
        }
    }
    EXPECT_GT(paints, 100);
}

TEST(MarkdownTextView, RunsGetTheirFormatsAndOnlyWebLinksOpen)
{
    MarkdownTextView view;
    std::vector<QUrl> opened;
    view.setLinkOpener([&](const QUrl& url) { opened.push_back(url); });
    view.setRuns(renderInlineMarkdown(u"**b** *i* ~~s~~ `c` [web](https://example.com) [file](file:///etc/passwd)"));
    const auto formats = partsFormats(*view.document(), int(view.plainText().size()));
    const QString shown = view.plainText();
    EXPECT_EQ(shown, QStringLiteral("b i s c web file"));
    EXPECT_EQ(std::get<1>(formats[0]), QFont::Bold);
    EXPECT_TRUE(std::get<2>(formats[2]));
    EXPECT_TRUE(std::get<3>(formats[4]));
    EXPECT_EQ(std::get<4>(formats[8]), QStringLiteral("https://example.com"));
    EXPECT_EQ(std::get<4>(formats[12]), QString());

    view.resize(view.sizeHint());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto clickAt = [&](int position) {
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        const QPoint point = view.cursorRect(cursor).center() + QPoint(3, 0);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    };
    clickAt(int(shown.indexOf(QStringLiteral("web"))));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.com")));
    clickAt(int(shown.indexOf(QStringLiteral("file"))));
    EXPECT_EQ(opened.size(), 1u);
}

TEST(MarkdownTextView, IsAsTallAsItsTextAndAsWideAsItNeeds)
{
    MarkdownTextView view;
    EXPECT_EQ(view.sizeHint(), QSize(0, 0));
    view.setRuns(renderInlineMarkdown(u"short"));
    const QSize oneLine = view.sizeHint();
    EXPECT_GT(oneLine.width(), 0);
    EXPECT_LT(oneLine.width(), 200);
    view.setRuns(renderInlineMarkdown(u"short\nsecond line\nthird"));
    EXPECT_EQ(view.heightForWidth(400), 3 * oneLine.height());
    const QString paragraph = QStringLiteral("word ").repeated(100);
    view.setRuns(renderInlineMarkdown(paragraph));
    EXPECT_GT(view.heightForWidth(200), 4 * oneLine.height());
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view.frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(view.isReadOnly());
}

TEST(ReasoningPartView, LabelFollowsTheStateAndShimmersOnlyWhileStreaming)
{
    vx::test::VirtualScheduler scheduler;
    ReasoningPartView view(nullptr, scheduler);
    view.setPart(reasoningPart(QStringLiteral("hmm"), StreamedTextState::streaming));
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Thinking\u2026"));
    auto* shimmer = qobject_cast<ShimmerEffect*>(view.titleLabel()->graphicsEffect());
    ASSERT_NE(shimmer, nullptr);
    EXPECT_EQ(shimmer->min(), -1);
    EXPECT_EQ(shimmer->max(), 2);
    EXPECT_EQ(shimmer->mode(), ShimmerEffect::Mode::mask);
    // Streaming on keeps the same sweep running.
    view.setPart(reasoningPart(QStringLiteral("hmm, more"), StreamedTextState::streaming));
    EXPECT_EQ(view.titleLabel()->graphicsEffect(), shimmer);
    view.setPart(reasoningPart(QStringLiteral("hmm, more"), StreamedTextState::done));
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Thinking done"));
    EXPECT_EQ(view.titleLabel()->graphicsEffect(), nullptr);

    ReasoningPartView stateless(nullptr, scheduler);
    stateless.setPart(reasoningPart(QStringLiteral("x"), std::nullopt));
    EXPECT_EQ(stateless.titleLabel()->text(), QStringLiteral("Thinking done"));
    EXPECT_EQ(stateless.titleLabel()->graphicsEffect(), nullptr);
}

TEST(ReasoningPartView, ChevronExpandsOverTwoTenthsAndTheStateOutlivesTheStream)
{
    vx::test::VirtualScheduler scheduler;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ReasoningPartView(&host, scheduler);
    layout->addWidget(view);
    layout->addStretch(1);
    const QString verbatim = QStringLiteral("Let me **think** about [this](https://x.example)\nline two");
    view->setPart(reasoningPart(verbatim, StreamedTextState::streaming));
    host.resize(400, 400);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QApplication::processEvents();
    const int collapsedHeight = view->height();
    EXPECT_FALSE(view->isExpanded());
    EXPECT_FALSE(view->textView()->isVisible());
    EXPECT_EQ(view->chevron()->symbol(), QStringLiteral("chevron.down"));
    // No background while collapsed.
    QImage collapsed(view->size(), QImage::Format_ARGB32_Premultiplied);
    collapsed.fill(Qt::transparent);
    view->render(&collapsed, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(collapsed.pixelColor(2, view->height() / 2).alpha(), 0);

    QTest::mouseClick(view->chevron(), Qt::LeftButton);
    EXPECT_TRUE(view->isExpanded());
    EXPECT_EQ(view->chevron()->symbol(), QStringLiteral("chevron.up"));
    scheduler.advance(Milliseconds(100));
    EXPECT_GT(view->expansion(), 0.3);
    EXPECT_LT(view->expansion(), 0.7);
    scheduler.advance(Milliseconds(120));
    EXPECT_EQ(view->expansion(), 1.0);
    QApplication::processEvents();
    EXPECT_TRUE(view->textView()->isVisible());
    EXPECT_GT(view->height(), collapsedHeight);
    // Markdown in reasoning is shown as written.
    EXPECT_EQ(view->textView()->text(), verbatim);
    QImage expanded(view->size(), QImage::Format_ARGB32_Premultiplied);
    expanded.fill(Qt::transparent);
    view->render(&expanded, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_GT(expanded.pixelColor(4, view->height() / 2).alpha(), 0);

    // The stream ends: still expanded; only the label changes.
    view->setPart(reasoningPart(verbatim, StreamedTextState::done));
    EXPECT_TRUE(view->isExpanded());
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Thinking done"));

    QTest::mouseClick(view->chevron(), Qt::LeftButton);
    scheduler.advance(Milliseconds(250));
    QApplication::processEvents();
    EXPECT_FALSE(view->textView()->isVisible());
    EXPECT_EQ(view->height(), collapsedHeight);
}

} // namespace
} // namespace vx::chatui
