#include "ui/shimmer/ShimmerEffect.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

using namespace vx;

namespace {

using Points = ShimmerEffect::EndPoints;

// A widget painted plain white, to read the effect's result pixel by pixel.
class ShimmerCanvas final : public QWidget {
public:
    explicit ShimmerCanvas(QWidget* parent) : QWidget(parent) { setGeometry(0, 0, 100, 100); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

// A transparent window holding the canvas; the effect applies when the window draws it.
class ShimmerWindow final : public QWidget {
public:
    ShimmerWindow() : canvas(this) { resize(100, 100); }

    QImage drawn()
    {
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    ShimmerCanvas canvas;
};

} // namespace

TEST(ShimmerEffect, EndPointsForBothDirectionsAndBandSizes)
{
    struct Case {
        Qt::LayoutDirection direction;
        bool initial;
        qreal band;
        Points expected;
    };
    const Case cases[] = {
        {Qt::LeftToRight, true, 0.3, {{-0.3, -0.3}, {0, 0}}}, {Qt::LeftToRight, false, 0.3, {{1, 1}, {1.3, 1.3}}},
        {Qt::RightToLeft, true, 0.3, {{1.3, -0.3}, {1, 0}}},  {Qt::RightToLeft, false, 0.3, {{0, 1}, {-0.3, 1.3}}},
        {Qt::LeftToRight, true, 0, {{0, 0}, {0, 0}}},         {Qt::LeftToRight, false, 0, {{1, 1}, {1, 1}}},
        {Qt::LeftToRight, true, 1.0, {{-1, -1}, {0, 0}}},     {Qt::LeftToRight, false, 1.0, {{1, 1}, {2, 2}}},
    };
    for (const Case& c : cases) {
        const Points points = ShimmerEffect::endPoints(c.direction, c.initial, 0 - c.band, 1 + c.band);
        EXPECT_NEAR(points.start.x(), c.expected.start.x(), 1e-9);
        EXPECT_NEAR(points.start.y(), c.expected.start.y(), 1e-9);
        EXPECT_NEAR(points.end.x(), c.expected.end.x(), 1e-9);
        EXPECT_NEAR(points.end.y(), c.expected.end.y(), 1e-9);
    }
}

TEST(ShimmerEffect, DefaultsAndBothForms)
{
    const ShimmerEffect::Animation animation = ShimmerEffect::defaultAnimation();
    EXPECT_EQ(animation.durationMs, 1500);
    EXPECT_EQ(animation.delayMs, 250);
    EXPECT_FALSE(animation.bounces);
    const QGradientStops stops = ShimmerEffect::defaultGradient();
    ASSERT_EQ(stops.size(), 3);
    EXPECT_EQ(stops[1].second, QColor(Qt::black));
    EXPECT_EQ(stops[0].second.alpha(), qRound(0.3 * 255));

    ShimmerEffect effect;
    EXPECT_DOUBLE_EQ(effect.min(), -0.3);
    EXPECT_DOUBLE_EQ(effect.max(), 1.3);
    EXPECT_EQ(effect.mode(), ShimmerEffect::Mode::mask);

    QWidget widget;
    EXPECT_EQ(shimmering(&widget, false), nullptr);
    EXPECT_EQ(widget.graphicsEffect(), nullptr);
    ShimmerEffect* applied = shimmering(&widget, true, 1.25, true, 0.25);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(widget.graphicsEffect(), applied);
    EXPECT_EQ(shimmering(&widget, false), nullptr);
    EXPECT_EQ(widget.graphicsEffect(), nullptr);
}

TEST(ShimmerEffect, TheSweepBeginsOnTheTurnAfterTheFirstDrawing)
{
    ShimmerWindow window;
    auto* effect = shimmering(&window.canvas, true);
    (void)window.drawn();
    EXPECT_TRUE(effect->isInitialState());
    QCoreApplication::processEvents();
    EXPECT_FALSE(effect->isInitialState());
}

TEST(ShimmerEffect, MaskShowsThirtyPercentOutsideTheBandAndAllAtItsCentre)
{
    ShimmerWindow window;
    auto* effect = shimmering(&window.canvas, true);
    // Half way: the band's centre runs through the middle of the widget.
    effect->setProgress(0.5);
    const QImage image = window.drawn();
    // The gradient runs along the diagonal: at progress 0.5 its start is (0.35, 0.35) and its
    // end (0.65, 0.65) of the side, so the centre (0.5, 0.5) is full and the corners 0.3.
    const int centre = image.pixelColor(50, 50).alpha();
    const int corner = image.pixelColor(2, 2).alpha();
    const int farCorner = image.pixelColor(97, 97).alpha();
    EXPECT_GE(centre, 245);
    EXPECT_NEAR(corner, qRound(0.3 * 255), 3);
    EXPECT_NEAR(farCorner, qRound(0.3 * 255), 3);
}
