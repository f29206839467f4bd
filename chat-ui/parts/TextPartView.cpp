#include "chat-ui/parts/TextPartView.h"

#include "chat-ui/common/Zoom.h"
#include "chat-ui/message/MessageView.h"
#include "core/runtime/Scheduler.h"
#include "ui/style/Styles.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMimeData>
#include <QAbstractTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vx::chatui {
namespace {

constexpr QChar textCaretVisible(0x258F);
constexpr QChar textCaretHidden(0x200B);
constexpr Milliseconds textCaretInterval{600};
constexpr qreal textPoints = 14;

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of the caret's clock.
constexpr std::chrono::seconds textCaretReference{978307200};

} // namespace

QChar streamingCaret(TimePoint time)
{
    const auto sinceReference =
        std::chrono::duration_cast<Milliseconds>(time.time_since_epoch() - textCaretReference).count();
    // n = floor(2t) = floor(ms / 500), rounding towards minus infinity.
    long long n = sinceReference / 500;
    if (sinceReference % 500 != 0 && sinceReference < 0)
        --n;
    return n % 2 == 0 ? textCaretVisible : textCaretHidden;
}

MarkdownTextView::MarkdownTextView(QWidget* parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setViewportMargins(0, 0, 0, 0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // As the text grows the lines written stay where they are: the document repaints what it
    // changes, and only a new width (which wraps the text anew) repaints it all.
    setAttribute(Qt::WA_StaticContents);
    viewport()->setAttribute(Qt::WA_StaticContents);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    document()->setDocumentMargin(0);
    document()->setUndoRedoEnabled(false);
    baseFont_ = font();
    linkOpener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only runs that were made links carry an anchor; check again all the same.
        if (isOpenableLink(url) && linkOpener_)
            linkOpener_(url);
    });
}

void MarkdownTextView::setLinkOpener(std::function<void(const QUrl&)> opener)
{
    linkOpener_ = std::move(opener);
}

QTextCharFormat MarkdownTextView::formatOf(const MarkdownRun& run) const
{
    QFont font = baseFont_;
    if (run.styles & MarkdownStyle::strong)
        font.setWeight(QFont::Bold);
    if (run.styles & MarkdownStyle::emphasis)
        font.setItalic(true);
    if (run.styles & MarkdownStyle::strikethrough)
        font.setStrikeOut(true);
    if (run.styles & MarkdownStyle::code) {
        static const QStringList families = QFontDatabase::systemFont(QFontDatabase::FixedFont).families();
        font.setFamilies(families);
        font.setStyleHint(QFont::Monospace);
    }
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    if (!run.link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(run.link);
        format.setForeground(palette().color(QPalette::Link));
    }
    return format;
}

void MarkdownTextView::insertRuns(QTextCursor& cursor, std::size_t from, int keptInFirst)
{
    for (std::size_t j = from; j < runs_.size(); ++j) {
        const MarkdownRun& run = runs_[j];
        if (j == from && keptInFirst > 0) {
            cursor.insertText(run.text.mid(keptInFirst), formatOf(run));
            continue;
        }
        runStarts_.push_back(cursor.position());
        cursor.insertText(run.text, formatOf(run));
    }
}

void MarkdownTextView::keepShapes(int from)
{
    // A line keeps its shaped glyphs once laid out, so a paint draws them and does not shape
    // the text again (a new width or type size repaints all that is shown).
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
}

void MarkdownTextView::reportRewrite(int from, const QSizeF& sizeBefore)
{
    // Qt's document layout lays a change out from the nearest of its checkpoints (one every
    // 2000 pixels of text) and reports as changed all below the last block it passed unchanged:
    // a change right after a checkpoint would repaint the whole text. The edits hold that
    // report back and make it here: from the block that changed down, and a line above it,
    // where a tall glyph (the caret's) reaches.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const QTextBlock block = document()->findBlock(from);
    const QTextLayout* lines = block.layout();
    const qreal reach = lines && lines->lineCount() > 0 ? lines->lineAt(0).height() : 0;
    const qreal top = layout->blockBoundingRect(block).top() - reach;
    Q_EMIT layout->update(QRectF(0, std::max<qreal>(0, top), 1e9, 1e9));
    const QSizeF size = layout->documentSize();
    if (size != sizeBefore)
        Q_EMIT layout->documentSizeChanged(size);
}

void MarkdownTextView::setRuns(std::vector<MarkdownRun> runs)
{
    setRunsFrom(0, std::move(runs));
}

void MarkdownTextView::setRunsFrom(std::size_t from, std::vector<MarkdownRun> tail)
{
    // Runs before `from` are the caller's promise about what is shown.
    Q_ASSERT(from <= runs_.size());
    from = std::min(from, runs_.size());
    const std::size_t total = from + tail.size();
    const std::size_t common = std::min(runs_.size(), total);
    std::size_t i = from;
    while (i < common && runs_[i] == tail[i - from])
        ++i;
    if (i == runs_.size() && i == total)
        return;
    int keep = contentEnd_;
    int keptInFirst = 0;
    if (i < runs_.size()) {
        keep = runStarts_[i];
        if (i < total && runs_[i].sameFormat(tail[i - from])) {
            const QString& before = runs_[i].text;
            const QString& after = tail[i - from].text;
            const qsizetype limit = std::min(before.size(), after.size());
            qsizetype prefix = 0;
            while (prefix < limit && before[prefix] == after[prefix])
                ++prefix;
            keptInFirst = int(prefix);
            keep += keptInFirst;
        }
    }
    const QSizeF sizeBefore = document()->documentLayout()->documentSize();
    QTextCursor cursor(document());
    {
        const QSignalBlocker held(document()->documentLayout());
        cursor.beginEditBlock();
        cursor.setPosition(keep);
        cursor.setPosition(contentEnd_, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        runs_.erase(runs_.begin() + std::ptrdiff_t(from), runs_.end());
        std::move(tail.begin(), tail.end(), std::back_inserter(runs_));
        runStarts_.resize(keptInFirst > 0 ? i + 1 : i);
        insertRuns(cursor, i, keptInFirst);
        contentEnd_ = cursor.position();
        keepShapes(keep);
        cursor.endEditBlock();
    }
    reportRewrite(keep, sizeBefore);
    lastRewriteStart_ = keep;
    firstStaleBlock_ = std::min(firstStaleBlock_, document()->findBlock(keep).blockNumber());
    updateGeometry();
}

void MarkdownTextView::setCaret(std::optional<QChar> caret, const QColor& color)
{
    if (caret_ == caret && (!caret || caretColor_ == color))
        return;
    const QSizeF sizeBefore = document()->documentLayout()->documentSize();
    QTextCursor cursor(document());
    {
        const QSignalBlocker held(document()->documentLayout());
        cursor.beginEditBlock();
        cursor.setPosition(contentEnd_);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        caret_ = caret;
        caretColor_ = color;
        if (caret) {
            QTextCharFormat format;
            format.setFont(baseFont_, QTextCharFormat::FontPropertiesAll);
            format.setForeground(color);
            cursor.insertText(QString(*caret), format);
        }
        keepShapes(contentEnd_);
        cursor.endEditBlock();
    }
    reportRewrite(contentEnd_, sizeBefore);
    firstStaleBlock_ = std::min(firstStaleBlock_, document()->findBlock(contentEnd_).blockNumber());
    updateGeometry();
}

void MarkdownTextView::setBaseFont(const QFont& font)
{
    if (font == baseFont_ && font.resolveMask() == baseFont_.resolveMask())
        return;
    baseFont_ = font;
    std::vector<MarkdownRun> runs = std::move(runs_);
    const auto caret = caret_;
    // Emptied before the font changes: a new default font lays out again what the document holds.
    document()->clear();
    document()->setDefaultFont(font);
    runs_.clear();
    runStarts_.clear();
    contentEnd_ = 0;
    caret_.reset();
    blockWidths_.clear();
    blockHeights_.clear();
    widest_ = -1;
    firstStaleBlock_ = 0;
    setRuns(std::move(runs));
    setCaret(caret, caretColor_);
    updateGeometry();
}

QString MarkdownTextView::plainText() const
{
    QString text;
    for (const MarkdownRun& run : runs_)
        text += run.text;
    return text;
}

qreal MarkdownTextView::naturalWidth() const
{
    QTextDocument* doc = document();
    const int blocks = doc->blockCount();
    blockWidths_.resize(std::size_t(blocks));
    blockHeights_.resize(std::size_t(blocks));
    for (int number = std::max(0, firstStaleBlock_); number < blocks; ++number) {
        const QTextBlock block = doc->findBlockByNumber(number);
        qreal width = 0;
        // One line per block when nothing wraps, as tall as its tallest font.
        qreal height = QFontMetricsF(block.charFormat().font()).height();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QFontMetricsF metrics(fragment.charFormat().font());
            height = std::max(height, metrics.height());
            QString text = fragment.text();
            // The caret counts at its visible width, so the card does not twitch as it blinks.
            if (caret_ && fragment.position() + fragment.length() > contentEnd_) {
                text.truncate(std::max(0, contentEnd_ - fragment.position()));
                width += metrics.horizontalAdvance(textCaretVisible);
            }
            width += metrics.horizontalAdvance(text);
        }
        blockWidths_[std::size_t(number)] = width;
        blockHeights_[std::size_t(number)] = height;
    }
    if (firstStaleBlock_ < blocks || widest_ < 0) {
        widest_ = 0;
        unwrappedHeight_ = 0;
        for (std::size_t i = 0; i < blockWidths_.size(); ++i) {
            widest_ = std::max(widest_, blockWidths_[i]);
            unwrappedHeight_ += blockHeights_[i];
        }
    }
    firstStaleBlock_ = blocks;
    return widest_;
}

int MarkdownTextView::heightForWidth(int width) const
{
    if (runs_.empty() && !caret_)
        return 0;
    QTextDocument* doc = document();
    if (doc->textWidth() != width) {
        // Layouts also ask at the width the text would like (their size hints): there no line
        // wraps, and the height is known without laying the whole text out again.
        const qreal natural = naturalWidth();
        if (width >= natural + 2)
            return int(std::ceil(unwrappedHeight_));
        doc->setTextWidth(width);
    }
    return int(std::ceil(doc->size().height()));
}

QSize MarkdownTextView::sizeHint() const
{
    if (runs_.empty() && !caret_)
        return {0, 0};
    // A little room so that rounding never wraps the last word of a line that fits.
    const int width = int(std::ceil(naturalWidth())) + 2;
    return {width, heightForWidth(width)};
}

QSize MarkdownTextView::minimumSizeHint() const
{
    return {0, 0};
}

void MarkdownTextView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        viewport()->update();
}

void MarkdownTextView::wheelEvent(QWheelEvent* event)
{
    // The view is as tall as its text: scrolling belongs to the message list.
    event->ignore();
}

bool MarkdownTextView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        event->ignore();
        return false;
    }
    return QTextBrowser::viewportEvent(event);
}

QMimeData* MarkdownTextView::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    const int start = std::min(selection.anchor(), selection.position());
    const int end = std::min(std::max(selection.anchor(), selection.position()), contentEnd_);
    auto* mime = new QMimeData;
    if (start >= end)
        return mime;
    QTextCursor range(document());
    range.setPosition(start);
    range.setPosition(end, QTextCursor::KeepAnchor);
    const QTextDocumentFragment fragment(range);
    mime->setText(fragment.toPlainText());
    mime->setHtml(fragment.toHtml());
    return mime;
}

TextPartView::TextPartView(QWidget* parent, Scheduler& scheduler)
    : PartView(parent)
    , scheduler_(scheduler)
    , view_(new MarkdownTextView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_);
    setAttribute(Qt::WA_StaticContents);
    view_->setBaseFont(zoomedFont(this, textPoints));
}

TextPartView::~TextPartView() = default;

void TextPartView::setPart(const MessagePart& part)
{
    const auto* text = part.getIf<MessagePart::Kind::text>();
    if (!text)
        return;
    const QStringView content = text->text.view();
    // The captured selection travels as text of the user's message; it is never shown.
    const bool selectionContext = content.startsWith(u"<selectionContext>");
    if (selectionContext != selectionContext_) {
        selectionContext_ = selectionContext;
        setVisible(!selectionContext);
    }
    if (selectionContext) {
        streaming_ = false;
        caretTimer_.cancel();
        renderer_ = MarkdownRenderer();
        view_->setRuns({});
        view_->setCaret(std::nullopt);
        return;
    }
    if (content.contains(u'\r')) {
        QString normalized = content.toString();
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        normalized.replace(u'\r', u'\n');
        showText(normalized);
    } else {
        showText(content);
    }
    streaming_ = text->state == StreamedTextState::streaming;
    if (streaming_) {
        startCaretTimeline();
    } else {
        caretTimer_.cancel();
        view_->setCaret(std::nullopt);
    }
}

void TextPartView::showText(QStringView text)
{
    // Only the runs after the closed paragraphs are rendered and compared again.
    MarkdownRenderer::Tail tail = renderer_.renderTail(text);
    if (tail.from <= view_->runs().size())
        view_->setRunsFrom(tail.from, std::move(tail.runs));
    else
        view_->setRuns(renderer_.render(text));
}

void TextPartView::updateCaret()
{
    view_->setCaret(streamingCaret(scheduler_.now()), style::brand());
}

void TextPartView::startCaretTimeline()
{
    // Each new text starts a fresh schedule: an entry now, then one every 0.6 s.
    updateCaret();
    caretTimer_.cancel();
    if (isVisible())
        caretTimer_ = scheduler_.scheduleRepeating(textCaretInterval, [this] { updateCaret(); });
}

void TextPartView::showEvent(QShowEvent* event)
{
    PartView::showEvent(event);
    if (streaming_ && !caretTimer_.isActive())
        startCaretTimeline();
}

void TextPartView::hideEvent(QHideEvent* event)
{
    PartView::hideEvent(event);
    caretTimer_.cancel();
}

bool TextPartView::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType() || event->type() == QEvent::ParentChange) {
        // A message the list measures later writes its text in the new size only then:
        // rewriting a long text costs its whole layout.
        if (!MessageView::isZoomDeferred(this))
            applyFont();
    }
    return PartView::event(event);
}

void TextPartView::applyFont()
{
    view_->setBaseFont(zoomedFont(this, textPoints));
}

} // namespace vx::chatui
