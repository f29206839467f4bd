#include "chat-ui/parts/InlineMarkdown.h"

#include <QUrl>

#include <map>
#include <tuple>

namespace vx::chatui {
namespace {

struct MarkdownNode {
    QString text;
    MarkdownStyles styles;
    QString link;
    // Delimiter runs, brackets, code and autolinks: plain text is never merged into them.
    bool fixed = false;
};

struct MarkdownDelimiter {
    int node;
    QChar character;
    int length;
    int originalLength;
    bool canOpen;
    bool canClose;
    bool removed = false;
};

struct MarkdownBracket {
    int node;
    int delimiterCount; // delimiters that existed before this bracket
    int sourcePosition;
    bool image;
    bool active = true;
};

bool markdownIsPunctuation(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

bool markdownIsAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

// Parses one text without fenced blocks, appending its nodes.
class MarkdownInlineParser {
public:
    MarkdownInlineParser(QStringView source, std::vector<MarkdownNode>& nodes) : s_(source), nodes_(nodes) {}

    void run()
    {
        const int length = int(s_.size());
        while (pos_ < length) {
            const QChar c = s_[pos_];
            switch (c.unicode()) {
            case u'\\':
                if (pos_ + 1 < length && markdownIsAsciiPunctuation(s_[pos_ + 1])) {
                    appendText(s_.mid(pos_ + 1, 1));
                    pos_ += 2;
                } else {
                    appendText(s_.mid(pos_, 1));
                    ++pos_;
                }
                break;
            case u'`':
                codeSpan();
                break;
            case u'*':
            case u'_':
            case u'~':
                delimiterRun(c);
                break;
            case u'[':
                openBracket(false, 1);
                break;
            case u'!':
                if (pos_ + 1 < length && s_[pos_ + 1] == u'[')
                    openBracket(true, 2);
                else {
                    appendText(s_.mid(pos_, 1));
                    ++pos_;
                }
                break;
            case u']':
                closeBracket();
                break;
            case u'<':
                if (!autolink()) {
                    appendText(s_.mid(pos_, 1));
                    ++pos_;
                }
                break;
            default: {
                int end = pos_ + 1;
                while (end < length && !isSpecial(s_[end]))
                    ++end;
                appendText(s_.mid(pos_, end - pos_));
                pos_ = end;
            }
            }
        }
        processEmphasis(-1);
    }

private:
    static bool isSpecial(QChar c)
    {
        switch (c.unicode()) {
        case u'\\':
        case u'`':
        case u'*':
        case u'_':
        case u'~':
        case u'[':
        case u'!':
        case u']':
        case u'<':
            return true;
        default:
            return false;
        }
    }

    void appendText(QStringView text)
    {
        if (!nodes_.empty() && !nodes_.back().fixed && !nodes_.back().styles && nodes_.back().link.isEmpty()) {
            nodes_.back().text += text;
            return;
        }
        nodes_.push_back({text.toString(), {}, {}, false});
    }

    int pushFixed(QString text, MarkdownStyles styles = {}, QString link = {})
    {
        nodes_.push_back({std::move(text), styles, std::move(link), true});
        return int(nodes_.size()) - 1;
    }

    int runLength(int at, QChar c) const
    {
        int end = at;
        while (end < s_.size() && s_[end] == c)
            ++end;
        return end - at;
    }

    void codeSpan()
    {
        const int ticks = runLength(pos_, u'`');
        int search = pos_ + ticks;
        while (search < s_.size()) {
            const int next = int(s_.indexOf(u'`', search));
            if (next < 0)
                break;
            const int closing = runLength(next, u'`');
            if (closing == ticks) {
                QString content = s_.mid(pos_ + ticks, next - pos_ - ticks).toString();
                // One space on each side pads a span that starts or ends with a backtick.
                if (content.size() >= 2 && content.front() == u' ' && content.back() == u' ' && !content.trimmed().isEmpty())
                    content = content.mid(1, content.size() - 2);
                pushFixed(content, MarkdownStyle::code);
                pos_ = next + closing;
                return;
            }
            search = next + closing;
        }
        // No closing run: the backticks are text.
        appendText(s_.mid(pos_, ticks));
        pos_ += ticks;
    }

    void delimiterRun(QChar c)
    {
        const int length = runLength(pos_, c);
        const QChar before = pos_ > 0 ? s_[pos_ - 1] : QChar(u' ');
        const QChar after = pos_ + length < s_.size() ? s_[pos_ + length] : QChar(u' ');
        const bool leftFlanking =
            !after.isSpace() && (!markdownIsPunctuation(after) || before.isSpace() || markdownIsPunctuation(before));
        const bool rightFlanking =
            !before.isSpace() && (!markdownIsPunctuation(before) || after.isSpace() || markdownIsPunctuation(after));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        if (c == u'_') {
            canOpen = leftFlanking && (!rightFlanking || markdownIsPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || markdownIsPunctuation(after));
        }
        const int node = pushFixed(s_.mid(pos_, length).toString());
        if (c != u'~' || length <= 2)
            delimiters_.push_back({node, c, length, length, canOpen, canClose});
        pos_ += length;
    }

    void openBracket(bool image, int width)
    {
        const int node = pushFixed(s_.mid(pos_, width).toString());
        brackets_.push_back({node, int(delimiters_.size()), pos_, image});
        pos_ += width;
    }

    void closeBracket()
    {
        if (brackets_.empty()) {
            appendText(s_.mid(pos_, 1));
            ++pos_;
            return;
        }
        const MarkdownBracket bracket = brackets_.back();
        brackets_.pop_back();
        QString target;
        int end = 0;
        if (!bracket.active || !linkTail(pos_ + 1, target, end)) {
            appendText(s_.mid(pos_, 1));
            ++pos_;
            return;
        }
        if (bracket.image) {
            // Images are not fetched or drawn: the whole image syntax shows as written.
            nodes_.resize(std::size_t(bracket.node));
            delimiters_.resize(std::size_t(bracket.delimiterCount));
            pushFixed(s_.mid(bracket.sourcePosition, end - bracket.sourcePosition).toString());
            pos_ = end;
            return;
        }
        processEmphasis(bracket.delimiterCount - 1);
        nodes_[std::size_t(bracket.node)].text.clear();
        const QString link = isOpenableLink(target) ? target : QString();
        for (std::size_t n = std::size_t(bracket.node) + 1; n < nodes_.size(); ++n) {
            nodes_[n].link = link;
            nodes_[n].fixed = true;
        }
        // No links inside links.
        for (MarkdownBracket& earlier : brackets_)
            if (!earlier.image)
                earlier.active = false;
        pos_ = end;
    }

    void skipWhitespace(int& p) const
    {
        while (p < s_.size() && (s_[p] == u' ' || s_[p] == u'\t' || s_[p] == u'\n' || s_[p] == u'\r'))
            ++p;
    }

    // "(destination "title")" from `p`; the destination's escapes resolved.
    bool linkTail(int p, QString& destination, int& end) const
    {
        const int length = int(s_.size());
        if (p >= length || s_[p] != u'(')
            return false;
        ++p;
        skipWhitespace(p);
        destination.clear();
        if (p < length && s_[p] == u'<') {
            ++p;
            while (true) {
                if (p >= length || s_[p] == u'\n' || s_[p] == u'<')
                    return false;
                if (s_[p] == u'>') {
                    ++p;
                    break;
                }
                if (s_[p] == u'\\' && p + 1 < length && markdownIsAsciiPunctuation(s_[p + 1]))
                    ++p;
                destination += s_[p++];
            }
        } else {
            int depth = 0;
            while (p < length) {
                const QChar c = s_[p];
                if (c.isSpace() || c.unicode() < 0x20)
                    break;
                if (c == u'\\' && p + 1 < length && markdownIsAsciiPunctuation(s_[p + 1])) {
                    destination += s_[p + 1];
                    p += 2;
                    continue;
                }
                if (c == u'(') {
                    if (++depth > 32)
                        return false;
                } else if (c == u')') {
                    if (depth == 0)
                        break;
                    --depth;
                }
                destination += c;
                ++p;
            }
            if (depth != 0)
                return false;
        }
        const int beforeSpace = p;
        skipWhitespace(p);
        if (p < length && (s_[p] == u'"' || s_[p] == u'\'' || s_[p] == u'(')) {
            if (p == beforeSpace)
                return false;
            const QChar close = s_[p] == u'(' ? QChar(u')') : s_[p];
            ++p;
            while (p < length && s_[p] != close) {
                if (s_[p] == u'\\' && p + 1 < length)
                    ++p;
                ++p;
            }
            if (p >= length)
                return false;
            ++p;
            skipWhitespace(p);
        }
        if (p >= length || s_[p] != u')')
            return false;
        end = p + 1;
        return true;
    }

    static bool isSchemeCharacter(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.'
               || c == u'-';
    }

    static bool isUriAutolink(QStringView inner)
    {
        const int colon = int(inner.indexOf(u':'));
        if (colon < 2 || colon > 32 || !inner[0].isLetter() || inner[0].unicode() > 0x7F)
            return false;
        for (int i = 0; i < colon; ++i)
            if (!isSchemeCharacter(inner[i]))
                return false;
        for (QChar c : inner)
            if (c.isSpace() || c.unicode() < 0x20 || c == u'<' || c == u'>')
                return false;
        return true;
    }

    static bool isEmailAutolink(QStringView inner)
    {
        const int at = int(inner.indexOf(u'@'));
        if (at <= 0 || at == inner.size() - 1)
            return false;
        static const QString localExtra = QStringLiteral(".!#$%&'*+/=?^_`{|}~-");
        for (int i = 0; i < at; ++i) {
            const QChar c = inner[i];
            if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || localExtra.contains(c))))
                return false;
        }
        const auto labels = inner.mid(at + 1).split(u'.');
        for (QStringView label : labels) {
            if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
                return false;
            for (QChar c : label)
                if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-')))
                    return false;
        }
        return true;
    }

    bool autolink()
    {
        const int close = int(s_.indexOf(u'>', pos_ + 1));
        if (close < 0)
            return false;
        const QStringView inner = s_.mid(pos_ + 1, close - pos_ - 1);
        if (isUriAutolink(inner)) {
            pushFixed(inner.toString(), {}, isOpenableLink(inner) ? inner.toString() : QString());
        } else if (isEmailAutolink(inner)) {
            pushFixed(inner.toString(), {}, QStringLiteral("mailto:") + inner.toString());
        } else {
            return false;
        }
        pos_ = close + 1;
        return true;
    }

    // Pairs the delimiter runs above `bottom` into strong, emphasis and strikethrough.
    void processEmphasis(int bottom)
    {
        std::map<std::tuple<char16_t, bool, int>, int> openersBottom;
        std::size_t closer = std::size_t(bottom + 1);
        while (closer < delimiters_.size()) {
            MarkdownDelimiter& c = delimiters_[closer];
            if (c.removed || !c.canClose) {
                ++closer;
                continue;
            }
            const auto key = c.character == u'~' ? std::tuple(c.character.unicode(), false, c.length)
                                                 : std::tuple(c.character.unicode(), c.canOpen, c.originalLength % 3);
            const auto known = openersBottom.find(key);
            const int limit = known == openersBottom.end() ? bottom : std::max(bottom, known->second);
            int found = -1;
            for (int o = int(closer) - 1; o > limit; --o) {
                const MarkdownDelimiter& d = delimiters_[std::size_t(o)];
                if (d.removed || d.character != c.character || !d.canOpen)
                    continue;
                if (c.character == u'~') {
                    if (d.length == c.length) {
                        found = o;
                        break;
                    }
                    continue;
                }
                if ((d.canClose || c.canOpen) && (d.originalLength + c.originalLength) % 3 == 0
                    && !(d.originalLength % 3 == 0 && c.originalLength % 3 == 0))
                    continue;
                found = o;
                break;
            }
            if (found < 0) {
                openersBottom[key] = int(closer) - 1;
                if (!c.canOpen)
                    c.removed = true;
                ++closer;
                continue;
            }
            MarkdownDelimiter& o = delimiters_[std::size_t(found)];
            int use;
            MarkdownStyle style;
            if (c.character == u'~') {
                use = c.length;
                style = MarkdownStyle::strikethrough;
            } else {
                use = o.length >= 2 && c.length >= 2 ? 2 : 1;
                style = use == 2 ? MarkdownStyle::strong : MarkdownStyle::emphasis;
            }
            o.length -= use;
            c.length -= use;
            nodes_[std::size_t(o.node)].text.chop(use);
            nodes_[std::size_t(c.node)].text.remove(0, use);
            for (int n = o.node + 1; n < c.node; ++n)
                nodes_[std::size_t(n)].styles |= style;
            for (std::size_t d = std::size_t(found) + 1; d < closer; ++d)
                delimiters_[d].removed = true;
            if (o.length == 0)
                o.removed = true;
            if (c.length == 0) {
                c.removed = true;
                ++closer;
            }
        }
        for (std::size_t d = std::size_t(bottom + 1); d < delimiters_.size(); ++d)
            delimiters_[d].removed = true;
    }

    QStringView s_;
    int pos_ = 0;
    std::vector<MarkdownNode>& nodes_;
    std::vector<MarkdownDelimiter> delimiters_;
    std::vector<MarkdownBracket> brackets_;
};

// A line that opens a fenced block: up to three spaces, then three or more backticks or tildes.
bool markdownFence(QStringView line, QChar& character, int& length)
{
    int indent = 0;
    while (indent < line.size() && indent < 4 && line[indent] == u' ')
        ++indent;
    if (indent > 3 || indent >= line.size() || (line[indent] != u'`' && line[indent] != u'~'))
        return false;
    character = line[indent];
    length = 0;
    while (indent + length < line.size() && line[indent + length] == character)
        ++length;
    if (length < 3)
        return false;
    // A backtick fence's info string holds no backticks.
    return character != u'`' || !line.mid(indent + length).contains(u'`');
}

bool markdownClosingFence(QStringView line, QChar character, int minimum)
{
    QChar found;
    int length = 0;
    if (!markdownFence(line, found, length) || found != character || length < minimum)
        return false;
    const QStringView rest = line.mid(line.indexOf(character) + length);
    return rest.trimmed().isEmpty();
}

} // namespace

bool isOpenableLink(QStringView target)
{
    return isOpenableLink(QUrl(target.toString()));
}

bool isOpenableLink(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

namespace {

// Appends the nodes' runs, merging runs of one format within the segment; the first run of a
// segment starts a piece of its own, so that a segment's pieces never change afterwards.
void markdownAppendRuns(std::vector<MarkdownRun>& runs, std::vector<MarkdownNode>& nodes)
{
    bool first = true;
    for (MarkdownNode& node : nodes) {
        if (node.text.isEmpty())
            continue;
        if (!first && runs.back().styles == node.styles && runs.back().link == node.link)
            runs.back().text += node.text;
        else
            runs.push_back({std::move(node.text), node.styles, std::move(node.link)});
        first = false;
    }
    nodes.clear();
}

// Appends pieces to runs already merged, joining neighbours of one format.
void markdownMergeInto(std::vector<MarkdownRun>& runs, std::vector<MarkdownRun>::const_iterator from,
                       std::vector<MarkdownRun>::const_iterator to)
{
    for (auto piece = from; piece != to; ++piece) {
        if (!runs.empty() && runs.back().sameFormat(*piece))
            runs.back().text += piece->text;
        else
            runs.push_back(*piece);
    }
}

bool markdownBlankLine(QStringView line)
{
    for (QChar c : line)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

} // namespace

std::vector<MarkdownRun> MarkdownRenderer::advance(QStringView text, bool& grown)
{
    // Only what follows the closed paragraphs is parsed; their runs, merged, are kept.
    std::vector<MarkdownRun> pieces;
    int from = 0;
    grown = !stableText_.isEmpty() && text.startsWith(stableText_);
    if (grown)
        from = int(stableText_.size());
    // Segments: fenced blocks as written, and the paragraphs between them (up to and with a
    // blank line). Every segment but the last is final whatever follows.
    std::vector<MarkdownNode> nodes;
    int segmentStart = from;
    int lineStart = from;
    int stableEnd = from;
    std::size_t stablePieces = pieces.size();
    const int length = int(text.size());
    const auto closeSegment = [&](int end) {
        if (end > segmentStart)
            MarkdownInlineParser(text.mid(segmentStart, end - segmentStart), nodes).run();
        markdownAppendRuns(pieces, nodes);
        segmentStart = stableEnd = end;
        stablePieces = pieces.size();
    };
    while (lineStart < length) {
        int lineEnd = int(text.indexOf(u'\n', lineStart));
        const bool lastLine = lineEnd < 0;
        if (lastLine)
            lineEnd = length;
        const QStringView line = text.mid(lineStart, lineEnd - lineStart);
        QChar fence;
        int fenceLength = 0;
        if (markdownFence(line, fence, fenceLength)) {
            int blockEnd = length;
            bool closed = false;
            int next = lastLine ? length : lineEnd + 1;
            while (next < length) {
                int end = int(text.indexOf(u'\n', next));
                if (end < 0)
                    end = length;
                if (markdownClosingFence(text.mid(next, end - next), fence, fenceLength)) {
                    blockEnd = end;
                    // Final only once the closing line has ended: "```" may still become "```x".
                    closed = end < length;
                    break;
                }
                next = end + 1;
            }
            closeSegment(lineStart);
            nodes.push_back({text.mid(lineStart, blockEnd - lineStart).toString(), {}, {}, true});
            markdownAppendRuns(pieces, nodes);
            segmentStart = lineStart = blockEnd;
            if (closed) {
                stableEnd = blockEnd;
                stablePieces = pieces.size();
            }
            continue;
        }
        // A blank line ends a paragraph, once its line break has come.
        if (!lastLine && markdownBlankLine(line)) {
            closeSegment(lineEnd + 1);
            lineStart = lineEnd + 1;
            continue;
        }
        lineStart = lastLine ? length : lineEnd + 1;
    }
    if (!grown)
        stableRuns_.clear();
    if (stableEnd > from || from == 0) {
        stableText_ = text.left(stableEnd).toString();
        markdownMergeInto(stableRuns_, pieces.cbegin(), pieces.cbegin() + std::ptrdiff_t(stablePieces));
        pieces.erase(pieces.begin(), pieces.begin() + std::ptrdiff_t(stablePieces));
    }
    // The last segment: rendered now, not kept.
    if (segmentStart < length)
        MarkdownInlineParser(text.mid(segmentStart), nodes).run();
    markdownAppendRuns(pieces, nodes);
    return pieces;
}

std::vector<MarkdownRun> MarkdownRenderer::render(QStringView text)
{
    bool grown = false;
    const std::vector<MarkdownRun> tail = advance(text, grown);
    std::vector<MarkdownRun> runs;
    runs.reserve(stableRuns_.size() + tail.size());
    runs = stableRuns_;
    markdownMergeInto(runs, tail.cbegin(), tail.cend());
    return runs;
}

MarkdownRenderer::Tail MarkdownRenderer::renderTail(QStringView text)
{
    const std::size_t stableBefore = stableRuns_.size();
    bool grown = false;
    const std::vector<MarkdownRun> pieces = advance(text, grown);
    // The closed runs of the last render stay, but for the last of them, which the runs closed
    // since may have joined.
    Tail tail;
    tail.from = grown && stableBefore > 0 ? stableBefore - 1 : 0;
    tail.runs.assign(stableRuns_.cbegin() + std::ptrdiff_t(std::min(tail.from, stableRuns_.size())), stableRuns_.cend());
    markdownMergeInto(tail.runs, pieces.cbegin(), pieces.cend());
    return tail;
}

std::vector<MarkdownRun> renderInlineMarkdown(QStringView text)
{
    return MarkdownRenderer().render(text);
}

} // namespace vx::chatui
