#include "context/model/UIModel.h"
#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"
#include "context/model/ElementSelection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vx;
using namespace vx::UIModel;

namespace {

Json parse(const char* text)
{
    return Json::parse(text);
}

// The decoding error's message, or "" when decoding succeeded.
template <typename T>
QString decodingFailure(const char* text)
{
    try {
        json::decode<T>(parse(text));
        return QString();
    } catch (const json::DecodingError& error) {
        return error.localizedDescription();
    }
}

Element sampleElement()
{
    ElementProperties properties;
    properties.role = QStringLiteral("AXTextArea");
    properties.value = QStringLiteral("Draft");
    properties.isEnabled = false;
    return Element{QStringLiteral("A1-B2-77"), properties, Frame{1.5, 2, 30, 40}, QList<Element>{}, 1700000000123};
}

} // namespace

TEST(UIModelJson, LeavesAbsentFieldsOut)
{
    EXPECT_EQ(Application({QStringLiteral("org.example.Editor"), std::nullopt, std::nullopt, 42}).toJson().dump(),
              R"({"key":"org.example.Editor","timestamp":42})");
    EXPECT_EQ(Window({QStringLiteral("A-B-7"), std::nullopt, QStringLiteral("Report"), std::nullopt, 5}).toJson().dump(),
              R"({"key":"A-B-7","title":"Report","timestamp":5})");
    EXPECT_EQ(ElementProperties{}.toJson().dump(), "{}");
    EXPECT_EQ(sampleElement().toJson().dump(),
              R"({"key":"A1-B2-77","properties":{"role":"AXTextArea","value":"Draft","isEnabled":false},)"
              R"("frameInWindow":{"x":1.5,"y":2.0,"width":30.0,"height":40.0},"children":[],"timestamp":1700000000123})");
}

TEST(UIModelJson, RoundTripsEveryType)
{
    const Element element = sampleElement();
    Element parent = element;
    parent.key = QStringLiteral("A1-B2-7");
    parent.children = QList<Element>{element, element};
    EXPECT_EQ(json::decode<Element>(parent.toJson()), parent);

    const Application application{QStringLiteral("org.example.Editor"), QStringLiteral("org.example.Editor"),
                                  QStringLiteral("Editor"), 9};
    EXPECT_EQ(json::decode<Application>(application.toJson()), application);
    const Window window{QStringLiteral("A-B-7"), QStringLiteral("file:///tmp/a.txt"), QStringLiteral("a.txt"),
                        Frame{0, -20, 800, 600}, 11};
    EXPECT_EQ(json::decode<Window>(window.toJson()), window);

    for (const ElementSelection& selection : {ElementSelection(ElementRangeSelection{QStringLiteral("hello world"), 6, 5}),
                                              ElementSelection(ElementSomeRangeSelection{QStringLiteral("world")}),
                                              ElementSelection(ElementPointSelection{QStringLiteral("hello"), 5}),
                                              ElementSelection(ElementSomePointSelection{4})})
        EXPECT_EQ(json::decode<ElementSelection>(selection.toJson()), selection);
}

TEST(UIModelJson, SelectionIsOneFlatObjectWithItsType)
{
    EXPECT_EQ(ElementSelection(ElementRangeSelection{QStringLiteral("hello world"), 6, 5}).toJson().dump(),
              R"({"type":"range","text":"hello world","location":6,"length":5})");
    EXPECT_EQ(ElementSelection(ElementSomePointSelection{4}).toJson().dump(), R"({"type":"somePoint","location":4})");

    const ElementSelection point = json::decode<ElementSelection>(parse(R"({"type":"somePoint","location":4})"));
    ASSERT_EQ(point.kind(), ElementSelection::Kind::somePoint);
    EXPECT_EQ(point.as<ElementSomePointSelection>()->location, 4);

    // Extra keys are ignored and not written back.
    const ElementSelection some = json::decode<ElementSelection>(parse(R"({"type":"someRange","text":"x","location":3})"));
    ASSERT_EQ(some.kind(), ElementSelection::Kind::someRange);
    EXPECT_EQ(some.toJson().dump(), R"({"type":"someRange","text":"x"})");
}

TEST(UIModelJson, DecodingFailsOnMissingOrMistypedRequiredFields)
{
    const struct {
        QString failure;
        QString expected;
    } table[] = {
        {decodingFailure<Window>(R"({"key":"k"})"), QStringLiteral("No value associated with key \"timestamp\".")},
        {decodingFailure<Element>(R"({"key":"k","properties":{}})"),
         QStringLiteral("No value associated with key \"timestamp\".")},
        {decodingFailure<Element>(R"({"key":"k","timestamp":1})"),
         QStringLiteral("No value associated with key \"properties\".")},
        {decodingFailure<Application>(R"({"key":7,"timestamp":1})"),
         QStringLiteral("Expected a string for key \"key\" but found a number instead.")},
        {decodingFailure<Element>(R"({"key":"k","properties":{"isEnabled":"yes"},"timestamp":1})"),
         QStringLiteral("Expected a Boolean for key \"properties.isEnabled\" but found a string instead.")},
        {decodingFailure<Element>(R"({"key":"k","properties":{},"timestamp":1,"children":[{"key":"c","properties":{}}]})"),
         QStringLiteral("No value associated with key \"children[0].timestamp\".")},
        {decodingFailure<Window>(R"({"key":"k","timestamp":1.5})"),
         QStringLiteral("Parsed JSON number <1.5> does not fit in Int64.")},
        {decodingFailure<ElementSelection>(R"({"type":"point","location":4})"),
         QStringLiteral("No value associated with key \"text\".")},
        {decodingFailure<ElementSelection>(R"({"type":"caret","location":4})"),
         QStringLiteral("Unknown selection type \"caret\".")},
        {decodingFailure<ElementSelection>(R"({"type":"Range","text":"a","location":0,"length":1})"),
         QStringLiteral("Unknown selection type \"Range\".")},
        {decodingFailure<ElementSelection>(R"({"location":4})"), QStringLiteral("No value associated with key \"type\".")},
        {decodingFailure<Window>(R"([1])"), QStringLiteral("Expected an object but found an array instead.")},
    };
    for (const auto& row : table)
        EXPECT_EQ(row.failure, row.expected);
}

TEST(UIModelJson, NullOptionalsAreAbsentAndUnknownKeysIgnored)
{
    const Window window = json::decode<Window>(parse(R"({"key":"k","timestamp":3,"title":null,"extra":[1,2]})"));
    EXPECT_EQ(window, (Window{QStringLiteral("k"), std::nullopt, std::nullopt, std::nullopt, 3}));
    // A whole number written with a fraction part is still an integer.
    EXPECT_EQ(json::decode<Window>(parse(R"({"key":"k","timestamp":3.0})")).timestamp, 3);
}

TEST(UIModelEquality, CoversEveryFieldAndTheKind)
{
    Element a = sampleElement();
    Element b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    b.timestamp += 1;
    EXPECT_NE(a, b);

    // An empty child list is not the same as none, in equality and in JSON.
    Element withoutChildren = a;
    withoutChildren.children = std::nullopt;
    EXPECT_NE(a, withoutChildren);
    EXPECT_NE(a.toJson().dump(), withoutChildren.toJson().dump());

    // Same texts, different kinds.
    EXPECT_NE(ElementSelection(ElementSomeRangeSelection{QStringLiteral("a")}),
              ElementSelection(ElementPointSelection{QStringLiteral("a"), 0}));
    EXPECT_NE(hashValue(ElementSelection(ElementSomePointSelection{1})),
              hashValue(ElementSelection(ElementPointSelection{QString(), 1})));
}

TEST(UIModelEquality, FramesCompareAsNumbers)
{
    const Frame zero{0.0, 10, 20, 30};
    const Frame negativeZero{-0.0, 10, 20, 30};
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(hashValue(zero), hashValue(negativeZero));
    const Frame nan{std::nan(""), 0, 0, 0};
    EXPECT_NE(nan, nan);
}
