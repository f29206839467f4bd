#pragma once

// The text of a message: inline Markdown written as format runs into a read-only, frameless
// text view as tall as its text, selectable, with a blinking brand-coloured caret after the
// last character while the model is still writing. Text that carries the captured selection
// ("<selectionContext>...") is never shown.

#include "chat-ui/message/PartView.h"
#include "chat-ui/parts/InlineMarkdown.h"
#include "core/runtime/Timer.h"

#include <QTextBrowser>
#include <QTextCharFormat>

#include <functional>
#include <optional>
#include <vector>

namespace vx::chatui {

// The caret drawn at `time`: U+258F in even half-seconds since 2001-01-01 00:00:00 UTC,
// U+200B (nothing visible) in odd ones.
QChar streamingCaret(TimePoint time);

// A document view of format runs. A new list of runs rewrites the document only from the first
// run that changed, so a growing answer costs its new characters, not its length. Wheel events
// pass on to the enclosing list; the caret is never part of copied text.
class MarkdownTextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownTextView(QWidget* parent = nullptr);

    void setRuns(std::vector<MarkdownRun> runs);
    // The runs from index `from` (at most runs().size()) on; those before it stay as they are.
    void setRunsFrom(std::size_t from, std::vector<MarkdownRun> tail);
    const std::vector<MarkdownRun>& runs() const { return runs_; }
    // The caret character after the text, in `color`; nothing removes it.
    void setCaret(std::optional<QChar> caret, const QColor& color = {});
    std::optional<QChar> caret() const { return caret_; }
    // The font of the text; every format builds on it. Rewrites the whole document.
    void setBaseFont(const QFont& font);

    // The text as written into the document, without the caret.
    QString plainText() const;
    // Where the last setRuns began to rewrite the document (characters kept before it).
    int lastRewriteStart() const { return lastRewriteStart_; }

    // Opens a link that was clicked; by default the desktop's opener, for web and mail links only.
    void setLinkOpener(std::function<void(const QUrl&)> opener);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTextCharFormat formatOf(const MarkdownRun& run) const;
    void insertRuns(QTextCursor& cursor, std::size_t from, int keptInFirst);
    void keepShapes(int from);
    void reportRewrite(int from, const QSizeF& sizeBefore);
    qreal naturalWidth() const;

    std::vector<MarkdownRun> runs_;
    std::vector<int> runStarts_;
    int contentEnd_ = 0;
    int lastRewriteStart_ = 0;
    std::optional<QChar> caret_;
    QColor caretColor_;
    QFont baseFont_;
    std::function<void(const QUrl&)> linkOpener_;
    // Widest line of each block without wrapping, from `firstStaleBlock_` on out of date.
    mutable std::vector<qreal> blockWidths_;
    // Each block's height as one line, and the text's height when no line wraps.
    mutable std::vector<qreal> blockHeights_;
    mutable int firstStaleBlock_ = 0;
    mutable qreal widest_ = -1;
    mutable qreal unwrappedHeight_ = 0;
};

class TextPartView : public PartView {
    Q_OBJECT
public:
    explicit TextPartView(QWidget* parent = nullptr, Scheduler& scheduler = systemScheduler());
    ~TextPartView() override;

    void setPart(const MessagePart& part) override;

    MarkdownTextView* textView() const { return view_; }
    // Shows nothing: the part carries the captured selection.
    bool isSelectionContext() const { return selectionContext_; }
    bool isStreaming() const { return streaming_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showText(QStringView text);
    void updateCaret();
    void startCaretTimeline();
    void applyFont();

    Scheduler& scheduler_;
    MarkdownTextView* view_;
    MarkdownRenderer renderer_;
    bool selectionContext_ = false;
    bool streaming_ = false;
    ScopedTimer caretTimer_;
};

} // namespace vx::chatui
