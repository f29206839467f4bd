#include "context/AXValueDescription.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(AXValueDescription, DescribesEveryKind)
{
    const struct {
        std::optional<AXValue> value;
        const char* expected;
    } table[] = {
        {std::nullopt, ""},
        {AXValue(QStringLiteral("one\ntwo")), "one\\ntwo"},
        {AXValue(QStringLiteral("")), ""},
        {AXValue(12), "12"},
        {AXValue(0.5), "0.5"},
        {AXValue(-3.25), "-3.25"},
        {AXValue(true), "1"},
        {AXValue(false), "0"},
        {AXValue(AXPoint{12, 0.5}), "(12.0, 0.5)"},
        {AXValue(AXSize{800, 600.25}), "w=800.0 h=600.25"},
        {AXValue(AXRect{1, -2, 3, 4.5}), "x=1.0 y=-2.0 w=3.0 h=4.5"},
        {AXValue(AXRange{6, 5}), "loc=6 len=5"},
        {AXValue(QUrl(QStringLiteral("file:///tmp/a%20b.txt"))), "file:///tmp/a%20b.txt"},
        {AXValue(QList<AXValue>{}), "empty array"},
        {AXValue(QList<AXValue>{AXValue(1)}), "array with 1 elements"},
        {AXValue(QList<AXValue>{AXValue(1), AXValue(2), AXValue(3)}), "array with 3 elements"},
        {AXValue(AXElement(QStringLiteral(":1.2"), QStringLiteral("/x"))), "AXUIElement"},
    };
    for (const auto& row : table)
        EXPECT_EQ(axValueDescription(row.value), QString::fromUtf8(row.expected));
}
