// The readers over the fake element tree: every reading rule and how failures end.
#include "context/monitor/ElementContent.h"
#include "context/monitor/ElementReader.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "core/runtime/Log.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::UIModel;

namespace {

template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

constexpr qint32 kPid = 1234;

class ElementReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::setSink([this](const QString& line) { lines.push_back(line); });
        accessibility.setProcessStartTime(kPid, 1700000000123456ull);
        application = accessibility.addApplication(
            kPid, RunningApplication{kPid, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")});
        window = accessibility.addElement(kPid, {{QStringLiteral("role"), a11y::Value(QStringLiteral("AXWindow"))},
                                                 {QStringLiteral("title"), a11y::Value(QStringLiteral("Report"))},
                                                 {QStringLiteral("frame"), a11y::Value(a11y::Rect{100, 200, 800, 600})}});
        accessibility.setWindowNumber(window, 4711);
        button = accessibility.addElement(kPid, {{QStringLiteral("role"), a11y::Value(QStringLiteral("AXButton"))},
                                                 {QStringLiteral("window"), a11y::Value(window)}});
        accessibility.setChildren(window, {button});
    }
    void TearDown() override { log::setSink({}); }

    qint64 nowMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    }

    FakeAccessibility accessibility;
    test::VirtualScheduler clock;
    ElementReader reader{accessibility, clock};
    a11y::Element application;
    a11y::Element window;
    a11y::Element button;
    QStringList lines;
};

} // namespace

TEST_F(ElementReaderTest, PropertiesComeFromOneBatchAndTheDescription)
{
    const a11y::Element field = accessibility.addElement(
        kPid, {{QStringLiteral("role"), a11y::Value(QStringLiteral("AXTextField"))},
               {QStringLiteral("subrole"), a11y::Value(QStringLiteral("AXSearchField"))},
               {QStringLiteral("identifier"), a11y::Value(QStringLiteral("search"))},
               {QStringLiteral("title"), a11y::Value(QStringLiteral("Find"))},
               {QStringLiteral("value"), a11y::Value(QStringLiteral("two\nlines"))},
               {QStringLiteral("help"), a11y::Value(QStringLiteral("Type to search"))},
               {QStringLiteral("placeholderValue"), a11y::Value(QStringLiteral("Search"))},
               {QStringLiteral("labelValue"), a11y::Value(QStringLiteral("label"))},
               {QStringLiteral("roleDescription"), a11y::Value(QStringLiteral("search text field"))},
               {QStringLiteral("enabled"), a11y::Value(true)},
               {QStringLiteral("description"), a11y::Value(QStringLiteral("Search field"))},
               {QStringLiteral("size"), a11y::Value(a11y::Size{10, 10})},
               {QStringLiteral("position"), a11y::Value(a11y::Point{1, 1})}});
    accessibility.resetCounters();
    const ElementProperties properties = await(reader.readElementProperties(field));
    ElementProperties expected;
    expected.role = QStringLiteral("AXTextField");
    expected.subrole = QStringLiteral("AXSearchField");
    expected.identifier = QStringLiteral("search");
    expected.title = QStringLiteral("Find");
    expected.description = QStringLiteral("Search field");
    expected.help = QStringLiteral("Type to search");
    expected.value = QStringLiteral("two\\nlines");
    expected.placeholder = QStringLiteral("Search");
    expected.label = QStringLiteral("label");
    expected.roleDesc = QStringLiteral("search text field");
    expected.isEnabled = true;
    EXPECT_EQ(properties, expected);
    EXPECT_EQ(accessibility.batchReads(), 1);
    EXPECT_EQ(accessibility.singleReads(), 1);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ElementReaderTest, ValueAndDescriptionAreAlwaysPresentAfterAGoodBatch)
{
    const ElementProperties properties = await(reader.readElementProperties(button));
    EXPECT_EQ(properties.value, QString());
    EXPECT_EQ(properties.description, QString());
    EXPECT_EQ(properties.title, std::nullopt);
    EXPECT_EQ(properties.role, QStringLiteral("AXButton"));

    // A description that is not text is still described; a failed description read is empty.
    accessibility.setAttribute(button, QStringLiteral("description"), a11y::Value(3));
    EXPECT_EQ(await(reader.readElementProperties(button)).description, QStringLiteral("3"));
    accessibility.setAttribute(button, QStringLiteral("description"), a11y::Value(a11y::ErrorCode::CannotComplete));
    EXPECT_EQ(await(reader.readElementProperties(button)).description, QString());
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ElementReaderTest, UnknownRolesAndKindsAreAbsent)
{
    const a11y::Element odd =
        accessibility.addElement(kPid, {{QStringLiteral("role"), a11y::Value(QStringLiteral("AXHeading"))},
                                        {QStringLiteral("subrole"), a11y::Value(QStringLiteral("AXWindow"))},
                                        {QStringLiteral("title"), a11y::Value(5)},
                                        {QStringLiteral("enabled"), a11y::Value(QStringLiteral("yes"))},
                                        {QStringLiteral("value"), a11y::Value(a11y::Rect{1, 2, 3.5, 4})},
                                        {QStringLiteral("help"), a11y::Value(a11y::ErrorCode::NoValue)}});
    const ElementProperties properties = await(reader.readElementProperties(odd));
    EXPECT_EQ(properties.role, std::nullopt);
    EXPECT_EQ(properties.subrole, std::nullopt);
    EXPECT_EQ(properties.title, std::nullopt);
    EXPECT_EQ(properties.isEnabled, std::nullopt);
    EXPECT_EQ(properties.help, std::nullopt);
    EXPECT_EQ(properties.value, QStringLiteral("x=1.0 y=2.0 w=3.5 h=4.0"));
}

TEST_F(ElementReaderTest, AnErrorOnAnyBatchedAttributeFailsThePropertiesAndIsLogged)
{
    accessibility.setAttribute(button, QStringLiteral("title"), a11y::Value(QStringLiteral("Secret Title")));
    accessibility.setAttribute(button, QStringLiteral("position"), a11y::Value(a11y::ErrorCode::CannotComplete));
    EXPECT_EQ(await(reader.readElementProperties(button)), ElementProperties{});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0],
              QStringLiteral("Failed to get attributes for element role AXButton, app org.example.Editor, pid 1234"));

    accessibility.setAttribute(button, QStringLiteral("position"), a11y::Value(a11y::Point{0, 0}));
    accessibility.setBatchError(button, a11y::ErrorCode::InvalidUIElement);
    EXPECT_EQ(await(reader.readElementProperties(button)), ElementProperties{});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[1].contains(QStringLiteral("Secret")));
}

TEST_F(ElementReaderTest, ReadsTheWindowOfAnElementOrOfItself)
{
    const Window expected{QStringLiteral("YA-GQLL7VDGZK-4711"), std::nullopt, QStringLiteral("Report"),
                          Frame{100, 200, 800, 600}, nowMs()};
    EXPECT_EQ(await(reader.readWindow(window)), expected);
    EXPECT_EQ(await(reader.readWindow(button)), expected);

    accessibility.setAttribute(window, QStringLiteral("document"), a11y::Value(QStringLiteral("file:///tmp/Report.txt")));
    EXPECT_EQ(await(reader.readWindow(button))->documentUri, QStringLiteral("file:///tmp/Report.txt"));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ElementReaderTest, WindowFailuresAreLoggedWithoutTitles)
{
    const a11y::Element orphan =
        accessibility.addElement(kPid, {{QStringLiteral("role"), a11y::Value(QStringLiteral("AXButton"))}});
    EXPECT_EQ(await(reader.readWindow(orphan)), std::nullopt);

    accessibility.setAttribute(orphan, QStringLiteral("window"), a11y::Value(QStringLiteral("not an element")));
    EXPECT_EQ(await(reader.readWindow(orphan)), std::nullopt);

    accessibility.setBatchError(window, a11y::ErrorCode::CannotComplete);
    EXPECT_EQ(await(reader.readWindow(button)), std::nullopt);
    accessibility.setBatchError(window, std::nullopt);

    accessibility.setWindowNumberError(window, a11y::ErrorCode::CannotComplete);
    EXPECT_EQ(await(reader.readWindow(button)), std::nullopt);

    const QStringList expected = {
        QStringLiteral("Failed to get window for element role AXButton, app org.example.Editor, pid 1234"),
        QStringLiteral("Failed to get window for element role AXButton, app org.example.Editor, pid 1234"),
        QStringLiteral("Failed to get attributes for window role AXWindow, app org.example.Editor, pid 1234"),
        QStringLiteral("Failed to get key for window role AXWindow, app org.example.Editor, pid 1234"),
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ElementReaderTest, ReadsTheApplicationOfAnElement)
{
    EXPECT_EQ(await(reader.readApplication(button)),
              (Application{QStringLiteral("org.example.Editor"), QStringLiteral("org.example.Editor"),
                           QStringLiteral("Editor"), nowMs()}));

    // A process without a bundle identifier has no application key.
    constexpr qint32 other = 77;
    accessibility.setProcessStartTime(other, 5);
    accessibility.addApplication(other, RunningApplication{other, std::nullopt, QStringLiteral("tool")});
    const a11y::Element stray =
        accessibility.addElement(other, {{QStringLiteral("role"), a11y::Value(QStringLiteral("AXButton"))}});
    EXPECT_EQ(await(reader.readApplication(stray)), std::nullopt);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("Failed to get key for application role AXApplication, app unknown, pid 77"));

    // No running application for the process.
    accessibility.setRunningApplication(other, std::nullopt);
    EXPECT_EQ(await(reader.readApplication(stray)), std::nullopt);
    accessibility.setProcessIdentifierError(button, a11y::ErrorCode::InvalidUIElement);
    EXPECT_EQ(await(reader.readApplication(button)), std::nullopt);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Failed to get application for element ")));
    EXPECT_EQ(lines[2], QStringLiteral("Failed to get application for element role AXButton, app unknown, pid unknown"));
}

TEST_F(ElementReaderTest, FrameInWindowIsRelativeToTheWindowOrigin)
{
    accessibility.setAttribute(button, QStringLiteral("frame"), a11y::Value(a11y::Rect{110, 220, 50, 20}));
    EXPECT_EQ(await(reader.readFrameInWindow(button)), (Frame{10, 20, 50, 20}));

    accessibility.removeAttribute(window, QStringLiteral("frame"));
    EXPECT_EQ(await(reader.readFrameInWindow(button)), std::nullopt);
    accessibility.setAttribute(window, QStringLiteral("frame"), a11y::Value(a11y::Rect{100, 200, 800, 600}));
    accessibility.removeAttribute(button, QStringLiteral("window"));
    EXPECT_EQ(await(reader.readFrameInWindow(button)), std::nullopt);
    accessibility.setBatchError(button, a11y::ErrorCode::CannotComplete);
    EXPECT_EQ(await(reader.readFrameInWindow(button)), std::nullopt);
    EXPECT_TRUE(lines.isEmpty());
}

namespace {

struct SelectionCase {
    const char* name;
    std::optional<a11y::Value> selectedText;
    std::optional<a11y::Value> selectedRange;
    std::optional<a11y::Value> value;
    std::optional<a11y::Value> ranges;
    std::optional<ElementSelection> expected;
};

a11y::Value rangeList(std::initializer_list<a11y::Range> ranges)
{
    QList<a11y::Value> items;
    for (const a11y::Range& range : ranges)
        items.push_back(a11y::Value(range));
    return a11y::Value(items);
}

} // namespace

TEST_F(ElementReaderTest, SelectionRulesChooseTheKind)
{
    const QString twice = QStringLiteral("hello world hello");
    const SelectionCase table[] = {
        {"range on the second occurrence", a11y::Value(QStringLiteral("hello")), a11y::Value(a11y::Range{12, 5}),
         a11y::Value(twice), std::nullopt, ElementSelection(ElementRangeSelection{twice, 12, 5})},
        {"range on neither occurrence", a11y::Value(QStringLiteral("hello")), a11y::Value(a11y::Range{3, 5}),
         a11y::Value(twice), std::nullopt, ElementSelection(ElementSomeRangeSelection{QStringLiteral("hello")})},
        {"a later listed range matches", a11y::Value(QStringLiteral("hello")), a11y::Value(a11y::Range{3, 5}),
         a11y::Value(twice), rangeList({{1, 1}, {0, 5}}), ElementSelection(ElementRangeSelection{twice, 0, 5})},
        {"no value text", a11y::Value(QStringLiteral("hello")), a11y::Value(a11y::Range{0, 5}), std::nullopt, std::nullopt,
         ElementSelection(ElementSomeRangeSelection{QStringLiteral("hello")})},
        {"value of another kind", a11y::Value(QStringLiteral("5")), a11y::Value(a11y::Range{0, 1}), a11y::Value(5),
         std::nullopt, ElementSelection(ElementSomeRangeSelection{QStringLiteral("5")})},
        {"no range at all", a11y::Value(QStringLiteral("world")), std::nullopt, a11y::Value(twice), std::nullopt,
         ElementSelection(ElementSomeRangeSelection{QStringLiteral("world")})},
        {"caret in a text field", a11y::Value(QString()), a11y::Value(a11y::Range{5, 0}), a11y::Value(twice), std::nullopt,
         ElementSelection(ElementPointSelection{twice, 5})},
        {"caret where the value is not text", a11y::Value(QString()), a11y::Value(a11y::Range{5, 0}), a11y::Value(1),
         std::nullopt, ElementSelection(ElementSomePointSelection{5})},
        {"caret known from the list only", std::nullopt, a11y::Value(a11y::Range{2, 0}), a11y::Value(twice),
         rangeList({{2, 0}}), ElementSelection(ElementPointSelection{twice, 2})},
        {"caret without selected text or list", std::nullopt, a11y::Value(a11y::Range{2, 0}), a11y::Value(twice),
         std::nullopt, std::nullopt},
        {"nothing selected and no range", a11y::Value(QString()), std::nullopt, a11y::Value(twice), std::nullopt,
         std::nullopt},
        {"a list with an item of another kind counts as none", std::nullopt, a11y::Value(a11y::Range{2, 0}),
         a11y::Value(twice), a11y::Value(QList<a11y::Value>{a11y::Value(a11y::Range{2, 0}), a11y::Value(3)}), std::nullopt},
    };
    for (const SelectionCase& row : table) {
        SCOPED_TRACE(row.name);
        QHash<QString, a11y::Value> attributes;
        if (row.selectedText)
            attributes.insert(QStringLiteral("selectedText"), *row.selectedText);
        if (row.selectedRange)
            attributes.insert(QStringLiteral("selectedTextRange"), *row.selectedRange);
        if (row.value)
            attributes.insert(QStringLiteral("value"), *row.value);
        if (row.ranges)
            attributes.insert(QStringLiteral("selectedTextRanges"), *row.ranges);
        const a11y::Element element = accessibility.addElement(kPid, attributes);
        EXPECT_EQ(await(reader.readElementSelection(element)), row.expected);
    }
}

TEST_F(ElementReaderTest, SelectedTextIsSearchedLiterallyNeverAsAPattern)
{
    const QString value = QStringLiteral("abc a.c [x a.c");
    const SelectionCase table[] = {
        // A dot is a dot: "abc" at 0 is not an occurrence of "a.c".
        {"dot", a11y::Value(QStringLiteral("a.c")), a11y::Value(a11y::Range{0, 3}), a11y::Value(value), std::nullopt,
         ElementSelection(ElementSomeRangeSelection{QStringLiteral("a.c")})},
        {"second literal occurrence", a11y::Value(QStringLiteral("a.c")), a11y::Value(a11y::Range{11, 3}),
         a11y::Value(value), std::nullopt, ElementSelection(ElementRangeSelection{value, 11, 3})},
        // An unbalanced bracket is found like any other text.
        {"bracket", a11y::Value(QStringLiteral("[x")), a11y::Value(a11y::Range{8, 2}), a11y::Value(value), std::nullopt,
         ElementSelection(ElementRangeSelection{value, 8, 2})},
    };
    for (const SelectionCase& row : table) {
        SCOPED_TRACE(row.name);
        const a11y::Element element =
            accessibility.addElement(kPid, {{QStringLiteral("selectedText"), *row.selectedText},
                                            {QStringLiteral("selectedTextRange"), *row.selectedRange},
                                            {QStringLiteral("value"), *row.value}});
        EXPECT_EQ(await(reader.readElementSelection(element)), row.expected);
    }

    // A text that would take a backtracking engine exponential time is just text.
    const QString hostile = QStringLiteral("(a+)+$");
    const QString longValue = QString(40000, u'a') + u'b' + hostile;
    const a11y::Element element =
        accessibility.addElement(kPid, {{QStringLiteral("selectedText"), a11y::Value(hostile)},
                                        {QStringLiteral("selectedTextRange"), a11y::Value(a11y::Range{40001, 6})},
                                        {QStringLiteral("value"), a11y::Value(longValue)}});
    EXPECT_EQ(await(reader.readElementSelection(element)), ElementSelection(ElementRangeSelection{longValue, 40001, 6}));
}

TEST_F(ElementReaderTest, OccurrencesDoNotOverlap)
{
    // "aa" in "aaa" occurs once, at 0; a range at 1 matches no occurrence.
    const a11y::Element element =
        accessibility.addElement(kPid, {{QStringLiteral("selectedText"), a11y::Value(QStringLiteral("aa"))},
                                        {QStringLiteral("selectedTextRange"), a11y::Value(a11y::Range{1, 2})},
                                        {QStringLiteral("value"), a11y::Value(QStringLiteral("aaa"))}});
    EXPECT_EQ(await(reader.readElementSelection(element)),
              ElementSelection(ElementSomeRangeSelection{QStringLiteral("aa")}));
}

TEST_F(ElementReaderTest, SelectionReadFailuresGiveNothingSilently)
{
    const a11y::Element element =
        accessibility.addElement(kPid, {{QStringLiteral("selectedText"), a11y::Value(QStringLiteral("x"))},
                                        {QStringLiteral("value"), a11y::Value(a11y::ErrorCode::CannotComplete)}});
    EXPECT_EQ(await(reader.readElementSelection(element)), std::nullopt);
    accessibility.setBatchError(element, a11y::ErrorCode::InvalidUIElement);
    EXPECT_EQ(await(reader.readElementSelection(element)), std::nullopt);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(ElementContent, ValueAndLabelContentRules)
{
    auto properties = [](const char* role, std::optional<QString> description, std::optional<QString> title,
                         std::optional<QString> value) {
        ElementProperties p;
        if (role)
            p.role = QLatin1String(role);
        p.description = std::move(description);
        p.title = std::move(title);
        p.value = std::move(value);
        return p;
    };
    // Value content: not blank, not static text.
    EXPECT_TRUE(hasValueContent(properties("AXTextArea", QString(), std::nullopt, QStringLiteral("Draft"))));
    EXPECT_FALSE(hasValueContent(properties("AXStaticText", QString(), std::nullopt, QStringLiteral("Draft"))));
    EXPECT_FALSE(hasValueContent(properties("AXTextArea", QString(), std::nullopt, QStringLiteral(" \n\t "))));
    EXPECT_TRUE(hasValueContent(properties(nullptr, std::nullopt, std::nullopt, QStringLiteral("1"))));
    EXPECT_FALSE(hasValueContent(properties("AXTextArea", std::nullopt, std::nullopt, std::nullopt)));

    // Label content: the first present of description, title, identifier decides.
    EXPECT_TRUE(hasLabelContent(properties("AXImage", QStringLiteral("Logo"), std::nullopt, std::nullopt)));
    EXPECT_FALSE(hasLabelContent(properties("AXButton", QString(), QStringLiteral("Save"), std::nullopt)));
    EXPECT_FALSE(hasLabelContent(properties("AXCheckBox", QStringLiteral("  \n"), QStringLiteral("Save"), std::nullopt)));
    EXPECT_TRUE(hasLabelContent(properties("AXCheckBox", std::nullopt, QStringLiteral("Save"), std::nullopt)));
    EXPECT_TRUE(hasLabelContent(properties(nullptr, std::nullopt, QStringLiteral("Save"), std::nullopt)));
    for (const char* role : {"AXGroup", "AXSplitGroup", "AXButton", "AXPopUpButton", "AXDisclosureTriangle", "AXUnknown",
                             "AXScrollArea", "AXOutline", "AXScrollBar", "AXLayoutArea", "AXTable", "AXRow", "AXColumn"})
        EXPECT_FALSE(hasLabelContent(properties(role, QStringLiteral("Label"), std::nullopt, std::nullopt))) << role;
    ElementProperties identified;
    identified.identifier = QStringLiteral("main");
    EXPECT_TRUE(hasLabelContent(identified));
}
