// The painted components: the bar's fill, inert buttons that keep their place, the card's
// height and the sheet's closing.
#include "onboarding/kit/OnboardingKit.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace vx;

TEST(OnboardingKit, TheProgressBarFillsItsShareAndNeverMore)
{
    const std::vector<std::pair<double, qreal>> cases = {{0.0, 0}, {0.5, 150}, {1.0, 300}, {1.7, 300}, {-0.2, 0}};
    for (const auto& [progress, fill] : cases) {
        OnboardingProgressBar bar(progress);
        bar.resize(300, 4);
        EXPECT_EQ(bar.height(), 4);
        EXPECT_DOUBLE_EQ(bar.fillWidth(), fill) << progress;
    }
}

TEST(OnboardingKit, InertButtonsIgnoreClicksAndTheBackButtonKeepsItsPlace)
{
    int clicks = 0;
    OnboardingBackButton hidden(false, [&] { ++clicks; });
    OnboardingBackButton shown(true, [&] { ++clicks; });
    EXPECT_EQ(hidden.sizeHint(), shown.sizeHint());
    QTest::mouseClick(&hidden, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&shown, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // The row beside a hidden back button keeps its arrangement.
    QWidget rowWithHidden, rowWithShown;
    for (auto [row, canGoBack] : {std::pair{&rowWithHidden, false}, std::pair{&rowWithShown, true}}) {
        auto* layout = new QHBoxLayout(row);
        layout->addWidget(new OnboardingBackButton(canGoBack, {}, row));
        layout->addStretch();
        layout->addWidget(new OnboardingPrimaryButton(QStringLiteral("Continue"), true, {}, row));
        row->resize(600, 80);
        row->show();
    }
    EXPECT_EQ(rowWithHidden.findChild<OnboardingPrimaryButton*>()->geometry(),
              rowWithShown.findChild<OnboardingPrimaryButton*>()->geometry());

    OnboardingPrimaryButton disabled(QStringLiteral("Continue"), false, [&] { ++clicks; });
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(OnboardingKit, CardsAreAtLeast200HighAndTheSheetReportsItsClosing)
{
    ActionCard card({QStringLiteral("checkmark.circle.fill"), Qt::green}, QStringLiteral("Done"),
                    QStringLiteral("All good."), std::nullopt);
    card.adjustSize();
    EXPECT_GE(card.height(), 200);
    EXPECT_TRUE(card.findChildren<QAbstractButton*>().isEmpty());

    QWidget parent;
    parent.show();
    OnboardingDetailSheet sheet(QStringLiteral("Help"), &parent);
    EXPECT_EQ(sheet.size(), QSize(600, 500));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    QSignalSpy presented(&sheet, &OnboardingDetailSheet::presentedChanged);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_EQ(presented.count(), 1);
    EXPECT_FALSE(presented.at(0).at(0).toBool());
}
