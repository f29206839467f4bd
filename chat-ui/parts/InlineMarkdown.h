#pragma once

// Our own small renderer of inline Markdown for message text: strong and emphasis, inline
// code, strikethrough, links and autolinks, backslash escapes. Everything else shows as
// written: block syntax (headings, list markers, quotes, fenced code, tables), raw HTML,
// images, entities. Spaces and line breaks stay as typed. The result is a list of format
// runs that a text view writes into its document.

#include <QFlags>
#include <QString>
#include <QStringView>

#include <vector>

class QUrl;

namespace vx::chatui {

enum class MarkdownStyle {
    strong = 0x1,
    emphasis = 0x2,
    code = 0x4,
    strikethrough = 0x8,
};
Q_DECLARE_FLAGS(MarkdownStyles, MarkdownStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(MarkdownStyles)

// A stretch of text in one format. `link` is the target when the stretch is a link that may be
// opened; a link to any other target is shown as its text alone.
struct MarkdownRun {
    QString text;
    MarkdownStyles styles;
    QString link;

    bool sameFormat(const MarkdownRun& other) const { return styles == other.styles && link == other.link; }
    friend bool operator==(const MarkdownRun&, const MarkdownRun&) = default;
};

// Adjacent runs of one format are merged; no run is empty. Inline forms never reach across a
// blank line (a paragraph's end) or into a fenced block.
std::vector<MarkdownRun> renderInlineMarkdown(QStringView text);

// Renders text that grows at its end, as a streamed answer does: the paragraphs that the text
// has closed are rendered once and kept, so each new snapshot costs its last paragraph. Gives
// what renderInlineMarkdown gives for any text, grown or not.
class MarkdownRenderer {
public:
    std::vector<MarkdownRun> render(QStringView text);

    // The same runs as render() gives, without those that the previous render (or renderTail)
    // gave already: the runs from index `from` on.
    struct Tail {
        std::size_t from = 0;
        std::vector<MarkdownRun> runs;
    };
    Tail renderTail(QStringView text);

private:
    // Keeps the paragraphs `text` closes; gives the pieces of what follows them. `grown` tells
    // whether `text` continues the text of the last call.
    std::vector<MarkdownRun> advance(QStringView text, bool& grown);

    QString stableText_;
    std::vector<MarkdownRun> stableRuns_;
};

// Only web and mail links open: handing a file: URL or an application's own scheme to the
// desktop's opener can start programs.
bool isOpenableLink(const QUrl& url);
bool isOpenableLink(QStringView target);

} // namespace vx::chatui
