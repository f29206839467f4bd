// The Profile tab: the claims of the signed-in user, and a sign-out that never complains.
#include "settings/profile/ProfileTab.h"
#include "tests/onboarding/support/OnboardingTestSupport.h"
#include "tests/settings/support/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

using namespace vx;
using namespace vx::test;

TEST(ProfileTab, ShowsFourClaimsAsTextAndEmptyForMissingOnes)
{
    struct Case {
        Json changes;
        ProfileTab::Values values;
    };
    const std::vector<Case> cases = {
        {Json{{"user_display_name", "Profile"}, {"org_display_name", "Acme <i>Labs</i>"}, {"org_id", "org_9"}},
         {QStringLiteral("Profile"), QStringLiteral("Acme <i>Labs</i>"), QStringLiteral("user_01"),
          QStringLiteral("org_9")}},
        {Json{{"user_display_name", nullptr}, {"org_display_name", nullptr}, {"org_id", 42}, {"sub", 7}}, {}},
    };
    for (const Case& c : cases) {
        SignInFixture signIn;
        signIn.storeSignedIn(c.changes);
        signIn.start();
        ProfileTab tab(signIn.auth());
        const ProfileTab::Values shown = tab.shownValues();
        EXPECT_EQ(shown.userDisplayName, c.values.userDisplayName);
        EXPECT_EQ(shown.orgDisplayName, c.values.orgDisplayName);
        EXPECT_EQ(shown.userId, c.values.userId);
        EXPECT_EQ(shown.orgId, c.values.orgId);
        for (QLabel* label : tab.findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            // Every text has a size of its own (sizes are pixels, never a point size of -1).
            EXPECT_TRUE(label->font().pixelSize() > 0 || label->font().pointSizeF() > 0) << label->text().toStdString();
        }
    }
}

TEST(ProfileTab, NobodySignedInShowsEmptyCardsAndLogOutDoesNothing)
{
    SignInFixture signIn;
    signIn.start();
    ProfileTab tab(signIn.auth());
    tab.show();
    const ProfileTab::Values shown = tab.shownValues();
    EXPECT_TRUE(shown.userDisplayName.isEmpty() && shown.orgDisplayName.isEmpty() && shown.userId.isEmpty()
                && shown.orgId.isEmpty());
    QAbstractButton* logOut = findButton(&tab, QStringLiteral("Log Out"));
    ASSERT_TRUE(logOut);
    QTest::mouseClick(logOut, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_FALSE(signIn.browser.latest());
}

TEST(ProfileTab, ACancelledSignOutIsSwallowedAndANewClickStartsAgain)
{
    SignInFixture signIn;
    signIn.storeSignedIn({{"user_display_name", "Ada"}});
    signIn.start();
    ASSERT_TRUE(signIn.auth().isAuthenticated());
    ProfileTab tab(signIn.auth());
    tab.show();
    QAbstractButton* logOut = findButton(&tab, QStringLiteral("Log Out"));
    QTest::mouseClick(logOut, Qt::LeftButton);
    ASSERT_TRUE(signIn.waitForBrowser());
    const auto first = signIn.browser.latest();

    // A second click ends the waiting sign-out and starts another.
    QTest::mouseClick(logOut, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn.browser.latest() != first && signIn.browser.isWaiting(); }, 5000));
    EXPECT_TRUE(first->cancelled);

    // Cancelled: still signed in, nothing said.
    signIn.auth().cancelWebAuth();
    QTest::qWait(100);
    EXPECT_TRUE(signIn.auth().isAuthenticated());
    EXPECT_EQ(tab.shownValues().userDisplayName, QStringLiteral("Ada"));

    // Completed: the card empties.
    QTest::mouseClick(logOut, Qt::LeftButton);
    ASSERT_TRUE(signIn.waitForBrowser());
    ASSERT_TRUE(signIn.followPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signIn.auth().isAuthenticated(); }, 5000));
    EXPECT_TRUE(tab.shownValues().userDisplayName.isEmpty());
}
