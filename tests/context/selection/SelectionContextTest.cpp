// The selection context: capture from the focused element over the fake tree, Privacy Mode,
// the preview rule and the JSON form.
#include "context/selection/SelectionContext.h"
#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"
#include "core/stores/PrivacyModeStore.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Executor.h"
#include "core/runtime/Log.h"
#include "tests/context/support/FakeDesktop.h"
#include "tests/support/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::UIModel;
using test::FakeDesktop;

TEST(SelectionPreview, CollapsesWhiteSpaceThenShortensLongTexts)
{
    const QString ellipsis = QStringLiteral("\n[\u2026]\n");
    const struct {
        ElementSelection selection;
        QString expected;
    } table[] = {
        {ElementSomeRangeSelection{QStringLiteral("a \n\n b")}, QStringLiteral("a b")},
        {ElementSomeRangeSelection{QStringLiteral("a\n\nb")}, QStringLiteral("a\nb")},
        {ElementSomeRangeSelection{QStringLiteral("a b\tc")}, QStringLiteral("a b\tc")},
        {ElementSomeRangeSelection{QStringLiteral("a\t \t b")}, QStringLiteral("a\tb")},
        {ElementRangeSelection{QStringLiteral("whole  value"), 0, 5}, QStringLiteral("whole value")},
        {ElementPointSelection{QStringLiteral("caret  here"), 3}, QStringLiteral("caret here")},
        {ElementSomePointSelection{4}, QString()},
        {ElementSomeRangeSelection{QString(450, u'x')}, QString(450, u'x')},
        {ElementSomeRangeSelection{QString(150, u'a') + QString(151, u'b') + QString(150, u'c')},
         QString(150, u'a') + ellipsis + QString(150, u'c')},
        // Counted after collapsing: 451 characters with a doubled space inside are 450.
        {ElementSomeRangeSelection{QString(200, u'x') + QStringLiteral("  ") + QString(249, u'y')},
         QString(200, u'x') + u' ' + QString(249, u'y')},
    };
    for (const auto& row : table)
        EXPECT_EQ(selectionPreview(row.selection, 450), row.expected) << row.expected.left(20).toStdString();

    // User-perceived characters: an accented letter written as two code points is one.
    const QString accented = QStringLiteral("e\u0301");
    const QString text = accented.repeated(451);
    EXPECT_EQ(selectionPreview(ElementSomeRangeSelection{text}, 450),
              accented.repeated(150) + ellipsis + accented.repeated(150));
}

TEST(SelectionContextData, JSONFormAndEquality)
{
    SelectionContextData data(ElementRangeSelection{QStringLiteral("hello world"), 6, 5}, ElementProperties{});
    EXPECT_EQ(
        data.toJson().dump(),
        R"({"type":"data-selectionContext","selection":{"type":"range","text":"hello world","location":6,"length":5},"properties":{}})");
    EXPECT_EQ(json::decode<SelectionContextData>(data.toJson()), data);

    data.key = QStringLiteral("K-1");
    data.window = Window{QStringLiteral("W-1"), std::nullopt, QStringLiteral("Report"), std::nullopt, 5};
    data.application =
        Application{QStringLiteral("org.example.Editor"), QStringLiteral("org.example.Editor"), std::nullopt, 6};
    const Json full = data.toJson();
    QStringList keys;
    for (auto it = full.begin(); it != full.end(); ++it)
        keys.push_back(QString::fromStdString(it.key()));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("type"), QStringLiteral("selection"), QStringLiteral("properties"),
                                 QStringLiteral("key"), QStringLiteral("window"), QStringLiteral("application")}));
    EXPECT_EQ(json::decode<SelectionContextData>(full), data);
    EXPECT_EQ(hashValue(json::decode<SelectionContextData>(full)), hashValue(data));
    EXPECT_NE(json::decode<SelectionContextData>(full), SelectionContextData(data.selection, data.properties));

    // "type" is never read; the required members are.
    Json other = full;
    other["type"] = "data-somethingElse";
    EXPECT_EQ(json::decode<SelectionContextData>(other).type, QStringLiteral("data-selectionContext"));
    other.erase("type");
    EXPECT_EQ(json::decode<SelectionContextData>(other), data);
    Json missing = full;
    missing.erase("properties");
    EXPECT_THROW(json::decode<SelectionContextData>(missing), json::DecodingError);
    missing = full;
    missing["selection"] = Json::object({{"type", "point"}, {"location", 1}});
    EXPECT_THROW(json::decode<SelectionContextData>(missing), json::DecodingError);
}

namespace {

class CaptureSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::setSink([this](const QString& line) { lines.push_back(line); });
        editor = desktop.addApp(100, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        window = desktop.addWindow(editor, 7, QStringLiteral("Report"));
        field = desktop.addText(editor, window, window, QStringLiteral("hello world"));
        accessibility.setAttribute(field, QStringLiteral("selectedText"), a11y::Value(QStringLiteral("world")));
        accessibility.setAttribute(field, QStringLiteral("selectedTextRange"), a11y::Value(a11y::Range{6, 5}));
        accessibility.setAttribute(accessibility.systemWide(), QStringLiteral("focusedElement"), a11y::Value(field));
    }
    void TearDown() override { log::setSink({}); }

    std::optional<SelectionContext> capture()
    {
        return QCoro::waitFor(captureSelectionContext(accessibility, blacklist, clock));
    }

    FakeAccessibility accessibility;
    FakeDesktop desktop{accessibility};
    test::VirtualScheduler clock;
    InMemoryPreferences preferences;
    PrivacyModeStore blacklist{preferences};
    QStringList lines;
    FakeDesktop::App editor;
    a11y::Element window;
    a11y::Element field;
};

} // namespace

TEST_F(CaptureSelectionTest, CapturesTheSelectionOfTheFocusedElement)
{
    const auto context = capture();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->element, field);
    EXPECT_EQ(context->data.selection, ElementSelection(ElementRangeSelection{QStringLiteral("hello world"), 6, 5}));
    EXPECT_EQ(context->data.properties.role, QStringLiteral("AXTextField"));
    EXPECT_EQ(context->data.key, desktop.keyOf(field));
    ASSERT_TRUE(context->data.window);
    EXPECT_EQ(context->data.window->key, desktop.keyOf(window));
    EXPECT_EQ(context->data.window->title, QStringLiteral("Report"));
    ASSERT_TRUE(context->data.application);
    EXPECT_EQ(context->data.application->bundleId, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(context->preview, QStringLiteral("hello world"));

    // A caret without selected text in an element whose value is not text.
    accessibility.setAttribute(field, QStringLiteral("selectedText"), a11y::Value(QString()));
    accessibility.setAttribute(field, QStringLiteral("selectedTextRange"), a11y::Value(a11y::Range{3, 0}));
    accessibility.setAttribute(field, QStringLiteral("value"), a11y::Value(7.0));
    const auto caret = capture();
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->data.selection, ElementSelection(ElementSomePointSelection{3}));
    EXPECT_EQ(caret->preview, QString());
}

TEST_F(CaptureSelectionTest, CapturesNothingFromBlockedOrUnknownApplications)
{
    blacklist.setBundleIds({QStringLiteral("org.example.Editor")});
    EXPECT_FALSE(capture());
    blacklist.setBundleIds({});
    ASSERT_TRUE(capture());

    // No bundle identifier, or no application at all for the process.
    accessibility.setRunningApplication(100, RunningApplication{100, QString(), QStringLiteral("Editor")});
    EXPECT_FALSE(capture());
    accessibility.setRunningApplication(100, std::nullopt);
    EXPECT_FALSE(capture());
}

TEST_F(CaptureSelectionTest, CapturesNothingWithoutFocusOrSelection)
{
    accessibility.removeAttribute(field, QStringLiteral("selectedText"));
    accessibility.removeAttribute(field, QStringLiteral("selectedTextRange"));
    EXPECT_FALSE(capture());
    accessibility.removeAttribute(accessibility.systemWide(), QStringLiteral("focusedElement"));
    EXPECT_FALSE(capture());
    accessibility.setAttribute(accessibility.systemWide(), QStringLiteral("focusedElement"), a11y::Value(field));
    accessibility.setProcessIdentifierError(field, a11y::ErrorCode::InvalidUIElement);
    EXPECT_FALSE(capture());
}
