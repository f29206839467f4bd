#include "platform/accessibility/AXElement.h"
#include "platform/accessibility/AXRoles.h"
#include "platform/accessibility/AXValue.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(AXValue, HoldsOneKindAndAnswersOnlyForIt)
{
    const AXValue text(QStringLiteral("hello"));
    EXPECT_EQ(text.kind(), AXValue::Kind::Text);
    EXPECT_EQ(text.text(), QStringLiteral("hello"));
    EXPECT_FALSE(text.number());
    EXPECT_FALSE(text.boolean());

    EXPECT_EQ(AXValue(true).boolean(), true);
    EXPECT_FALSE(AXValue(true).number());
    EXPECT_EQ(AXValue(3).number(), 3.0);
    EXPECT_EQ(AXValue(AXError::NoValue).error(), AXError::NoValue);
    EXPECT_EQ(AXValue(AXRange{2, 3}).range(), (AXRange{2, 3}));
    EXPECT_FALSE(AXValue(AXRange{2, 3}).rect());
}

TEST(AXValue, ListsCompareByContent)
{
    const AXValue a(QList<AXValue>{AXValue(1), AXValue(QStringLiteral("x"))});
    const AXValue b(QList<AXValue>{AXValue(1), AXValue(QStringLiteral("x"))});
    const AXValue c(QList<AXValue>{AXValue(1)});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(AXValue(1), AXValue(true));
    EXPECT_EQ(a.list()->size(), 2);
}

TEST(AXElement, HashesItsIdentityTheSameWayEveryTime)
{
    const AXElement a(QStringLiteral(":1.4"), QStringLiteral("/org/a11y/atspi/accessible/2147483650"));
    const AXElement same(QStringLiteral(":1.4"), QStringLiteral("/org/a11y/atspi/accessible/2147483650"));
    const AXElement other(QStringLiteral(":1.5"), QStringLiteral("/org/a11y/atspi/accessible/2147483650"));
    EXPECT_EQ(a, same);
    EXPECT_EQ(a.stableHash(), same.stableHash());
    EXPECT_NE(a.stableHash(), other.stableHash());
    // Fixed across runs: FNV-1a of the identity.
    EXPECT_EQ(AXElement(QString(), QString()).stableHash(), AXElement(QString(), QString()).stableHash());
    EXPECT_TRUE(AXElement().isNull());
    EXPECT_TRUE(AXElement::systemWide().isSystemWide());
    EXPECT_FALSE(a.isSystemWide());
}

TEST(AXRoles, KnowsExactlyTheVocabulary)
{
    EXPECT_EQ(AXRoles::knownRoles().size(), 56);
    EXPECT_EQ(AXRoles::knownSubroles().size(), 29);
    EXPECT_TRUE(AXRoles::isKnownRole(QStringLiteral("AXWebArea")));
    EXPECT_FALSE(AXRoles::isKnownRole(QStringLiteral("AXHeading")));
    EXPECT_FALSE(AXRoles::isKnownRole(QStringLiteral("axbutton")));
    EXPECT_TRUE(AXRoles::isKnownSubrole(QStringLiteral("AXSecureTextField")));
    EXPECT_FALSE(AXRoles::isKnownSubrole(QStringLiteral("AXWindow")));
}
