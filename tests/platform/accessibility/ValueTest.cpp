#include "platform/accessibility/Element.h"
#include "platform/accessibility/Vocabulary.h"
#include "platform/accessibility/Value.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(AccessibilityValue, HoldsOneKindAndAnswersOnlyForIt)
{
    const a11y::Value text(QStringLiteral("hello"));
    EXPECT_EQ(text.kind(), a11y::Value::Kind::Text);
    EXPECT_EQ(text.text(), QStringLiteral("hello"));
    EXPECT_FALSE(text.number());
    EXPECT_FALSE(text.boolean());

    EXPECT_EQ(a11y::Value(true).boolean(), true);
    EXPECT_FALSE(a11y::Value(true).number());
    EXPECT_EQ(a11y::Value(3).number(), 3.0);
    EXPECT_EQ(a11y::Value(a11y::ErrorCode::NoValue).error(), a11y::ErrorCode::NoValue);
    EXPECT_EQ(a11y::Value(a11y::Range{2, 3}).range(), (a11y::Range{2, 3}));
    EXPECT_FALSE(a11y::Value(a11y::Range{2, 3}).rect());
}

TEST(AccessibilityValue, ListsCompareByContent)
{
    const a11y::Value a(QList<a11y::Value>{a11y::Value(1), a11y::Value(QStringLiteral("x"))});
    const a11y::Value b(QList<a11y::Value>{a11y::Value(1), a11y::Value(QStringLiteral("x"))});
    const a11y::Value c(QList<a11y::Value>{a11y::Value(1)});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a11y::Value(1), a11y::Value(true));
    EXPECT_EQ(a.list()->size(), 2);
}

TEST(AccessibilityElement, HashesItsIdentityTheSameWayEveryTime)
{
    const a11y::Element a(QStringLiteral(":1.4"), QStringLiteral("/org/a11y/atspi/accessible/2147483650"));
    const a11y::Element same(QStringLiteral(":1.4"), QStringLiteral("/org/a11y/atspi/accessible/2147483650"));
    const a11y::Element other(QStringLiteral(":1.5"), QStringLiteral("/org/a11y/atspi/accessible/2147483650"));
    EXPECT_EQ(a, same);
    EXPECT_EQ(a.stableHash(), same.stableHash());
    EXPECT_NE(a.stableHash(), other.stableHash());
    // Fixed across runs: FNV-1a of the identity.
    EXPECT_EQ(a11y::Element(QString(), QString()).stableHash(), a11y::Element(QString(), QString()).stableHash());
    EXPECT_TRUE(a11y::Element().isNull());
    EXPECT_TRUE(a11y::Element::systemWide().isSystemWide());
    EXPECT_FALSE(a.isSystemWide());
}

TEST(AccessibilityElement, KeyComponentsSortSiblingsInTheOrderTheApplicationNumberedThem)
{
    auto component = [](const char* path) {
        return a11y::Element(QStringLiteral(":1.4"), QLatin1String(path)).keyComponent();
    };
    // Ten digits at least, so plain text order is number order: 9 before 105 before 1971.
    EXPECT_EQ(component("/org/a11y/atspi/accessible/9"), QStringLiteral("0000000009"));
    EXPECT_EQ(component("/org/a11y/atspi/accessible/2147483650"), QStringLiteral("2147483650"));
    EXPECT_EQ(component("/org/a11y/atspi/accessible/0"), QStringLiteral("0000000000"));
    EXPECT_EQ(component("/org/a11y/atspi/accessible/000042"), QStringLiteral("0000000042"));
    EXPECT_EQ(component("/org/a11y/atspi/accessible/1234567890123"), QStringLiteral("1234567890123"));
    EXPECT_EQ(component("/org/a11y/atspi/accessible/0001234567890123"), QStringLiteral("1234567890123"));
    QStringList keys = {component("/org/a11y/atspi/accessible/1971"), component("/org/a11y/atspi/accessible/9"),
                        component("/org/a11y/atspi/accessible/105")};
    keys.sort();
    EXPECT_EQ(keys, (QStringList{component("/org/a11y/atspi/accessible/9"), component("/org/a11y/atspi/accessible/105"),
                                 component("/org/a11y/atspi/accessible/1971")}));
    // Paths that end in no number go by the element's hash.
    const a11y::Element named(QStringLiteral(":1.4"), QStringLiteral("/org/gtk/a11y/button"));
    EXPECT_EQ(named.keyComponent(), QString::number(named.stableHash()));
    EXPECT_EQ(a11y::Element(QStringLiteral(":1.4"), QStringLiteral("/x/")).keyComponent(),
              QString::number(a11y::Element(QStringLiteral(":1.4"), QStringLiteral("/x/")).stableHash()));
}

TEST(AXRoles, KnowsExactlyTheVocabulary)
{
    EXPECT_EQ(a11y::roles::knownRoles().size(), 56);
    EXPECT_EQ(a11y::roles::knownSubroles().size(), 29);
    EXPECT_TRUE(a11y::roles::isKnownRole(QStringLiteral("AXWebArea")));
    EXPECT_FALSE(a11y::roles::isKnownRole(QStringLiteral("AXHeading")));
    EXPECT_FALSE(a11y::roles::isKnownRole(QStringLiteral("axbutton")));
    EXPECT_TRUE(a11y::roles::isKnownSubrole(QStringLiteral("AXSecureTextField")));
    EXPECT_FALSE(a11y::roles::isKnownSubrole(QStringLiteral("AXWindow")));
}
