#include "chat-ui/parts/InlineMarkdown.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace vx::chatui {
namespace {

using Style = MarkdownStyle;

MarkdownRun plainRun(const char16_t* text)
{
    return {QString::fromUtf16(text), {}, {}};
}
MarkdownRun styledRun(const char16_t* text, MarkdownStyles styles, const char16_t* link = u"")
{
    return {QString::fromUtf16(text), styles, QString::fromUtf16(link)};
}

std::string describeRuns(const std::vector<MarkdownRun>& runs)
{
    std::string out;
    for (const MarkdownRun& run : runs)
        out += "[" + run.text.toStdString() + "|" + std::to_string(int(run.styles)) + "|" + run.link.toStdString() + "]";
    return out;
}

TEST(InlineMarkdown, RendersTheInlineFormsAndShowsEverythingElseAsWritten)
{
    struct Case {
        const char16_t* input;
        std::vector<MarkdownRun> runs;
    };
    const Case cases[] = {
        {u"", {}},
        {u"plain text", {plainRun(u"plain text")}},
        // Spaces and line breaks as typed.
        {u"a  b\n\nc   \nd\t e", {plainRun(u"a  b\n\nc   \nd\t e")}},
        {u"**bold** and *em* and `code` and [link](https://example.com)",
         {styledRun(u"bold", Style::strong), plainRun(u" and "), styledRun(u"em", Style::emphasis), plainRun(u" and "),
          styledRun(u"code", Style::code), plainRun(u" and "), styledRun(u"link", {}, u"https://example.com")}},
        {u"__bold__ _em_ ~~gone~~ ~one~",
         {styledRun(u"bold", Style::strong), plainRun(u" "), styledRun(u"em", Style::emphasis), plainRun(u" "),
          styledRun(u"gone", Style::strikethrough), plainRun(u" "), styledRun(u"one", Style::strikethrough)}},
        {u"***both***", {styledRun(u"both", Style::strong | Style::emphasis)}},
        {u"*a **b** c*",
         {styledRun(u"a ", Style::emphasis), styledRun(u"b", Style::strong | Style::emphasis),
          styledRun(u" c", Style::emphasis)}},
        // Block syntax shows its characters.
        {u"# Heading\n- item\n* star item\n> quote\n1. one\n| a | b |",
         {plainRun(u"# Heading\n- item\n* star item\n> quote\n1. one\n| a | b |")}},
        // Fenced code keeps every character, Markdown inside included.
        {u"before *x*\n```cpp\nint *p = *q;\n`tick`\n```\nafter *y*",
         {plainRun(u"before "), styledRun(u"x", Style::emphasis), plainRun(u"\n```cpp\nint *p = *q;\n`tick`\n```\nafter "),
          styledRun(u"y", Style::emphasis)}},
        {u"~~~\n**not bold**", {plainRun(u"~~~\n**not bold**")}},
        // HTML and images as written; nothing is fetched.
        {u"<b>bold</b> <img src=x>", {plainRun(u"<b>bold</b> <img src=x>")}},
        {u"![alt *text*](https://example.com/a.png)", {plainRun(u"![alt *text*](https://example.com/a.png)")}},
        {u"a ![x](y) *b*", {plainRun(u"a ![x](y) "), styledRun(u"b", Style::emphasis)}},
        // Escapes.
        {u"\\*not em\\* \\` \\\\ \\a", {plainRun(u"*not em* ` \\ \\a")}},
        // Autolinks.
        {u"see <https://example.com/a?b=c> or <me@example.com>",
         {plainRun(u"see "), styledRun(u"https://example.com/a?b=c", {}, u"https://example.com/a?b=c"), plainRun(u" or "),
          styledRun(u"me@example.com", {}, u"mailto:me@example.com")}},
        // Links that would not open in a browser or mail client are text.
        {u"[run](file:///usr/bin/xterm) <file:///etc/passwd> [x](javascript:alert(1)) [rel](docs/a.md)",
         {plainRun(u"run file:///etc/passwd x rel")}},
        {u"[**bold link**](http://a.example \"title\")", {styledRun(u"bold link", Style::strong, u"http://a.example")}},
        {u"[a](<https://example.com/with space>)", {styledRun(u"a", {}, u"https://example.com/with space")}},
        {u"[p](https://en.wikipedia.org/wiki/C_(language))",
         {styledRun(u"p", {}, u"https://en.wikipedia.org/wiki/C_(language)")}},
        // Unclosed or unmatched forms stay as written.
        {u"**open and `tick and [bracket and <angle", {plainRun(u"**open and `tick and [bracket and <angle")}},
        {u"[label] (not a link) [x]", {plainRun(u"[label] (not a link) [x]")}},
        {u"2 * 3 * 4 and snake_case_name", {plainRun(u"2 * 3 * 4 and snake_case_name")}},
        {u"``code with ` tick``", {styledRun(u"code with ` tick", Style::code)}},
        {u"`` `x` ``", {styledRun(u"`x`", Style::code)}},
        {u"`*not em*`", {styledRun(u"*not em*", Style::code)}},
        {u"~~~~four~~~~", {plainRun(u"~~~~four~~~~")}},
        // Inline forms end with their paragraph.
        {u"*not\n\nem* but *em\nacross lines*",
         {plainRun(u"*not\n\nem* but "), styledRun(u"em\nacross lines", Style::emphasis)}},
        {u"`a\n \nb`", {plainRun(u"`a\n \nb`")}},
        // No link inside a link.
        {u"[outer [inner](http://i.example)](http://o.example)",
         {plainRun(u"[outer "), styledRun(u"inner", {}, u"http://i.example"), plainRun(u"](http://o.example)")}},
    };
    for (const Case& c : cases) {
        const auto runs = renderInlineMarkdown(QStringView(c.input));
        EXPECT_EQ(runs, c.runs) << "input: " << QString::fromUtf16(c.input).toStdString() << "\n got: " << describeRuns(runs)
                                << "\nwant: " << describeRuns(c.runs);
    }
}

TEST(InlineMarkdown, RunsCoverTheTextWithoutTheSyntax)
{
    // Pathological delimiter runs stay linear enough to render a long answer on every snapshot.
    const QString many = QStringLiteral("*a _b ").repeated(20000);
    const auto runs = renderInlineMarkdown(many);
    QString joined;
    for (const auto& run : runs)
        joined += run.text;
    EXPECT_EQ(joined, many);
}

TEST(InlineMarkdown, GrowingTextRendersLikeTheWholeTextAtEveryLength)
{
    const QString answer =
        QStringLiteral("Intro *with em*\n\n**bold\nacross** lines\n\n```\ncode *a*\n\nstill code\n```\n\n"
                       "after `code` [l](https://x.example)\n \n~~~~\nopen fence *x*\n~~~\n~~~~~\nend *y*\n\n*tail*");
    MarkdownRenderer streamed;
    // Only the runs after those the last render gave for good, laid over what it gave.
    MarkdownRenderer tails;
    std::vector<MarkdownRun> patched;
    for (int length = 0; length <= answer.size(); ++length) {
        const QStringView prefix = QStringView(answer).left(length);
        ASSERT_EQ(streamed.render(prefix), renderInlineMarkdown(prefix))
            << "length " << length << ": " << describeRuns(streamed.render(prefix));
        MarkdownRenderer::Tail tail = tails.renderTail(prefix);
        ASSERT_LE(tail.from, patched.size()) << "length " << length;
        patched.resize(tail.from);
        patched.insert(patched.end(), tail.runs.begin(), tail.runs.end());
        ASSERT_EQ(patched, renderInlineMarkdown(prefix)) << "length " << length << ": " << describeRuns(patched);
    }
    // A text that is no longer a continuation (an edited message) renders afresh.
    EXPECT_EQ(streamed.render(u"*new*"), renderInlineMarkdown(u"*new*"));
    EXPECT_EQ(streamed.render(answer), renderInlineMarkdown(answer));
}

TEST(InlineMarkdown, OnlyWebAndMailLinksOpen)
{
    EXPECT_TRUE(isOpenableLink(QStringView(u"https://example.com")));
    EXPECT_TRUE(isOpenableLink(QStringView(u"HTTP://example.com/x")));
    EXPECT_TRUE(isOpenableLink(QStringView(u"mailto:a@b.c")));
    for (const char16_t* refused : {u"file:///etc", u"ssh://host", u"vscode://x", u"http:/relative", u"mailto:", u"",
                                    u"/abs/path", u"javascript:alert(1)", u"smb://server/share"})
        EXPECT_FALSE(isOpenableLink(QStringView(refused))) << QString::fromUtf16(refused).toStdString();
}

} // namespace
} // namespace vx::chatui
