// The on/off switch: flipped by a click or Space, seen by screen readers as a checked box with
// its name, and drawn as a track with a knob that moves to the on side.
#include "ui/views/ToggleSwitch.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vx;

namespace {

QImage rendered(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool isWhite(QRgb pixel)
{
    return qAlpha(pixel) == 255 && qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240;
}

} // namespace

TEST(ToggleSwitch, FlipsByClickAndSpaceWithTheCheckBoxsSignalsAndAccessibility)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* toggle = new ToggleSwitch(&window);
    toggle->setAccessibleName(QStringLiteral("Search and list files"));
    layout->addWidget(toggle);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy toggled(toggle, &QCheckBox::toggled);

    const QSize hint = toggle->sizeHint();
    EXPECT_GE(hint.width(), hint.height() * 3 / 2) << hint.width() << "x" << hint.height();
    EXPECT_GE(hint.height(), 20);

    // Anywhere on it, not only where a check box draws its square.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() - 4, toggle->height() / 2));
    EXPECT_TRUE(toggle->isChecked());
    toggle->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle->isChecked());
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_EQ(toggled.count(), 3);
    EXPECT_EQ(toggled.at(2).at(0).toBool(), true);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Search and list files"));
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_TRUE(accessible->state().checked);
    ASSERT_TRUE(accessible->actionInterface());
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
}

TEST(ToggleSwitch, PaintsATrackWithTheKnobOnTheOnSideAndAFocusRingFromTheKeyboard)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* toggle = new ToggleSwitch(&window);
    layout->addWidget(before);
    layout->addWidget(toggle);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Bare Xvfb has no window manager to activate the window; focus needs an active one.
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(toggle->size(), toggle->sizeHint());

    // Sample the middle row: the knob's white near one end, the track's colour at the other.
    const int middle = toggle->height() / 2;
    const QPoint leftKnob(toggle->width() / 2 - 9, middle);
    const QPoint rightKnob(toggle->width() / 2 + 9, middle);
    const QImage off = rendered(toggle);
    EXPECT_TRUE(isWhite(off.pixel(leftKnob)));
    EXPECT_FALSE(isWhite(off.pixel(rightKnob)));
    EXPECT_GT(qAlpha(off.pixel(rightKnob)), 0);

    toggle->setChecked(true);
    const QImage on = rendered(toggle);
    EXPECT_TRUE(isWhite(on.pixel(rightKnob)));
    EXPECT_FALSE(isWhite(on.pixel(leftKnob)));
    EXPECT_EQ(QColor(on.pixel(leftKnob)).rgb(), toggle->palette().color(QPalette::Active, QPalette::Highlight).rgb());

    // The ring, just outside the track's left end, only once Tab brought the focus.
    const QPoint ring(1, middle);
    EXPECT_EQ(qAlpha(on.pixel(ring)), 0);
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(toggle->hasFocus());
    EXPECT_GT(qAlpha(rendered(toggle).pixel(ring)), 128);
}
