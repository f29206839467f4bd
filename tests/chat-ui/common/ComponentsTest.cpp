#include "chat-ui/common/BouncingDotsView.h"
#include "chat-ui/common/Bubble.h"
#include "chat-ui/common/ChatStyle.h"
#include "chat-ui/common/CircularIconButton.h"
#include "chat-ui/common/QuoteView.h"
#include "chat-ui/common/SourcePillView.h"
#include "chat-ui/common/Zoom.h"
#include "tests/support/VirtualScheduler.h"
#include "ui/style/Styles.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace vx::chatui {
namespace {

qreal componentsPixelSize(const QFont& font, const QWidget* widget)
{
    return font.pointSizeF() * widget->logicalDpiY() / 72.0;
}

TEST(ChatComponents, SizesFollowTheZoomLevelAndNothingIsClamped)
{
    struct Case {
        double zoom;
        qreal dot, caption, button, symbol, quote, pill;
    };
    const Case cases[] = {
        {0.5, 3, 7, 16, 8, 6.5, 6},
        {1.0, 6, 14, 32, 16, 13, 12},
        {2.0, 12, 28, 64, 32, 26, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        QWidget root;
        auto* dots = new BouncingDotsView(QStringLiteral("Working"), &root);
        auto* button = new CircularIconButton(0.5, QStringLiteral("hammer"), Qt::white, Qt::black, 32, nullptr, &root);
        auto* quote = new QuoteView(QStringLiteral("quoted"), nullptr, &root);
        auto* pill =
            new SourcePillView(QStringLiteral("hammer"), QStringLiteral("A source"), QStringLiteral("Source link"), &root);
        setZoomLevel(&root, c.zoom);
        EXPECT_DOUBLE_EQ(dots->dotDiameter(), c.dot);
        EXPECT_NEAR(componentsPixelSize(zoomedFont(dots, 14, QFont::DemiBold), dots), c.caption, 1e-9);
        EXPECT_DOUBLE_EQ(button->diameter(), c.button);
        EXPECT_EQ(button->sizeHint(), QSize(int(c.button), int(c.button)));
        EXPECT_DOUBLE_EQ(button->iconScale() * button->diameter(), c.symbol);
        EXPECT_NEAR(componentsPixelSize(quote->quoteLabel()->font(), quote), c.quote, 1e-9);
        EXPECT_NEAR(componentsPixelSize(zoomedFont(pill, 12), pill), c.pill, 1e-9);
    }
}

// Renders `widget` on black and answers the colour at `point`.
QColor componentsPixel(QWidget* widget, QPoint point)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(point);
}

TEST(ChatComponents, ButtonDrawsItsDiscAndRunsItsAction)
{
    int pressed = 0;
    CircularIconButton button(0.5, QStringLiteral("hammer"), Qt::white, QColor(0, 0, 255), 32, [&] { ++pressed; });
    button.resize(button.sizeHint());
    // Blue disc edge, corners untouched.
    EXPECT_EQ(componentsPixel(&button, QPoint(16, 2)), QColor(0, 0, 255));
    EXPECT_EQ(componentsPixel(&button, QPoint(0, 0)), QColor(Qt::black));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(pressed, 1);
    // The action may replace itself.
    button.setAction([&] {
        button.setAction(nullptr);
        pressed += 10;
    });
    button.click();
    button.click();
    EXPECT_EQ(pressed, 11);
}

TEST(ChatComponents, BubbleWrapsItsContentAndPaintsTheCardWithASoftShadow)
{
    for (const BubbleStyle style : {BubbleStyle::dark, BubbleStyle::primary}) {
        Bubble bubble(style);
        auto* content = new QWidget;
        content->setFixedSize(200, 120);
        bubble.setContent(content);
        bubble.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));
        bubble.adjustSize();
        QApplication::processEvents();
        const QMargins shadow = Bubble::shadowMargins();
        EXPECT_EQ(bubble.size(), QSize(200, 120).grownBy(shadow));
        EXPECT_EQ(bubble.cardRect(), QRect(QPoint(shadow.left(), shadow.top()), QSize(200, 120)));
        EXPECT_EQ(content->geometry(), bubble.cardRect());

        QImage image(bubble.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintBubble(painter, bubble.cardRect(), style);
        painter.end();
        const QPoint centre = bubble.cardRect().center();
        if (style == BubbleStyle::primary) {
            EXPECT_EQ(image.pixelColor(bubble.cardRect().topLeft() + QPoint(20, 20)).rgb(), style::brand().rgb());
        } else {
            // The material over its own faint shadow.
            EXPECT_NEAR(image.pixelColor(centre).alpha(), style::materialFill().alpha(), 8);
        }
        // The shadow shows below the card (offset down) more than above it, fading out.
        const QRect card = bubble.cardRect();
        const int below = image.pixelColor(card.center().x(), card.bottom() + 3).alpha();
        const int above = image.pixelColor(card.center().x(), card.top() - 3).alpha();
        EXPECT_GT(below, 0);
        EXPECT_GT(below, above);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    }
}

TEST(ChatComponents, StretchedShadowMatchesAShadowRenderedWhole)
{
    // Large cards reuse one cached shadow cut in nine; it must look like a shadow of that size.
    QImage stretched(400, 300, QImage::Format_ARGB32_Premultiplied);
    stretched.fill(Qt::transparent);
    QPainter painter(&stretched);
    paintBubbleShadow(painter, QRectF(50, 50, 300, 200), BubbleStyle::primary);
    painter.end();
    const int bottomMiddle = stretched.pixelColor(200, 254).alpha();
    const int bottomNearCorner = stretched.pixelColor(80, 254).alpha();
    EXPECT_GT(bottomMiddle, 0);
    EXPECT_NEAR(bottomMiddle, bottomNearCorner, 2);
    const int rightMiddle = stretched.pixelColor(353, 150).alpha();
    EXPECT_GT(rightMiddle, 0);
    EXPECT_LT(rightMiddle, bottomMiddle);
}

TEST(ChatComponents, QuoteTakesTheWidthTheAccessoryLeavesAndWraps)
{
    const QString longText =
        QStringLiteral("A long quoted selection that cannot fit on one line of a narrow quote at all. ").repeated(4);
    QuoteView alone(longText);
    alone.resize(300, alone.heightForWidth(300));
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    const QRect label = alone.quoteLabel()->geometry();
    EXPECT_EQ(label.left(), 12);
    EXPECT_EQ(label.right(), 300 - 12 - 1);
    EXPECT_EQ(alone.quoteLabel()->textFormat(), Qt::PlainText);
    const qreal line = QFontMetricsF(alone.quoteLabel()->font()).lineSpacing();
    EXPECT_GT(label.height(), 2 * line);

    auto* accessory = new CircularIconButton(0.5, QStringLiteral("hammer"), Qt::white, Qt::gray, 64.0 / 3, nullptr);
    QuoteView withButton(longText, accessory);
    withButton.resize(300, withButton.heightForWidth(300));
    withButton.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&withButton));
    EXPECT_EQ(accessory->parentWidget(), &withButton);
    EXPECT_EQ(accessory->geometry().top(), 8);
    EXPECT_EQ(withButton.quoteLabel()->geometry().right() + 1 + 8, accessory->geometry().left());
    // Markup from another application is shown as written.
    withButton.setText(QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(withButton.quoteLabel()->text(), QStringLiteral("<b>bold</b>"));
}

TEST(ChatComponents, PillElidesItsTextButAnnouncesAllOfIt)
{
    const QString title = QStringLiteral("A very long title of a source document that goes on and on");
    SourcePillView pill(QStringLiteral("doc.text"), title, QStringLiteral("Source document"));
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Source document: ") + title);
    pill.resize(pill.sizeHint());
    EXPECT_EQ(pill.shownText(), title);
    pill.resize(120, pill.sizeHint().height());
    EXPECT_NE(pill.shownText(), title);
    EXPECT_TRUE(pill.shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Source document: ") + title);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&pill);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Source document: ") + title);
}

TEST(ChatComponents, DotsPulseOnlyWhileVisible)
{
    test::VirtualScheduler scheduler;
    BouncingDotsView dots(std::nullopt, nullptr, scheduler);
    EXPECT_EQ(dots.sizeHint(), QSize(3 * 6 + 2 * 4, 6)); // no room for a caption
    EXPECT_FALSE(dots.isAnimating());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    dots.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dots));
    EXPECT_TRUE(dots.isAnimating());
    EXPECT_EQ(scheduler.pendingTimers(), 1u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dots.dotScale(i), 0.5);
        EXPECT_EQ(dots.dotOpacity(i), 0.3);
    }
    // Half way through the first swing of dot 0; dot 1 starts 0.2 s later, dot 2 0.4 s later.
    scheduler.advance(Milliseconds(300));
    EXPECT_NEAR(dots.dotPhase(0), 0.5, 1e-6);
    EXPECT_NEAR(dots.dotPhase(1), easeInOut(0.1 / 0.6), 1e-6);
    EXPECT_EQ(dots.dotPhase(2), 0);
    // Full at 0.6 s, back down at 1.2 s, full again at 1.8 s.
    scheduler.advance(Milliseconds(300));
    EXPECT_NEAR(dots.dotScale(0), 1.0, 1e-6);
    EXPECT_NEAR(dots.dotOpacity(0), 1.0, 1e-6);
    scheduler.advance(Milliseconds(600));
    EXPECT_NEAR(dots.dotPhase(0), 0, 1e-6);
    EXPECT_NEAR(dots.dotPhase(2), 1 - easeInOut(0.2 / 0.6), 1e-6);
    dots.hide();
    EXPECT_FALSE(dots.isAnimating());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    EXPECT_EQ(dots.dotScale(0), 0.5);
    // Back on screen it starts again from the small state.
    scheduler.advance(Milliseconds(5000));
    dots.show();
    EXPECT_EQ(dots.dotPhase(0), 0);
    scheduler.advance(Milliseconds(300));
    EXPECT_NEAR(dots.dotPhase(0), 0.5, 1e-6);
}

TEST(ChatComponents, DotsCaptionFollowsTheDots)
{
    BouncingDotsView dots(QStringLiteral("Searching"));
    const QFontMetricsF metrics(zoomedFont(&dots, 14, QFont::DemiBold));
    EXPECT_EQ(dots.sizeHint().width(),
              int(std::ceil(3 * 6 + 2 * 4 + 8 + metrics.horizontalAdvance(QStringLiteral("Searching")) - 1e-9)));
}

} // namespace
} // namespace vx::chatui
