#include "context/monitor/ValueDescription.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(ValueDescription, DescribesEveryKind)
{
    const struct {
        std::optional<a11y::Value> value;
        const char* expected;
    } table[] = {
        {std::nullopt, ""},
        {a11y::Value(QStringLiteral("one\ntwo")), "one\\ntwo"},
        {a11y::Value(QStringLiteral("")), ""},
        {a11y::Value(12), "12"},
        {a11y::Value(0.5), "0.5"},
        {a11y::Value(-3.25), "-3.25"},
        {a11y::Value(true), "1"},
        {a11y::Value(false), "0"},
        {a11y::Value(a11y::Point{12, 0.5}), "(12.0, 0.5)"},
        {a11y::Value(a11y::Size{800, 600.25}), "w=800.0 h=600.25"},
        {a11y::Value(a11y::Rect{1, -2, 3, 4.5}), "x=1.0 y=-2.0 w=3.0 h=4.5"},
        {a11y::Value(a11y::Range{6, 5}), "loc=6 len=5"},
        {a11y::Value(QUrl(QStringLiteral("file:///tmp/a%20b.txt"))), "file:///tmp/a%20b.txt"},
        {a11y::Value(QList<a11y::Value>{}), "empty array"},
        {a11y::Value(QList<a11y::Value>{a11y::Value(1)}), "array with 1 elements"},
        {a11y::Value(QList<a11y::Value>{a11y::Value(1), a11y::Value(2), a11y::Value(3)}), "array with 3 elements"},
        {a11y::Value(a11y::Element(QStringLiteral(":1.2"), QStringLiteral("/x"))), "AXUIElement"},
    };
    for (const auto& row : table)
        EXPECT_EQ(describeValue(row.value), QString::fromUtf8(row.expected));
}
