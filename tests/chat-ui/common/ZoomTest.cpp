#include "chat-ui/common/Zoom.h"
#include "chat-ui/symbols/ChatSymbols.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace vx::chatui {
namespace {

class ZoomProbe : public QWidget {
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == zoomChangeEventType())
            ++changes;
        return QWidget::event(event);
    }
};

TEST(ChatZoom, DescendantsReadTheRootsLevelAndAreTold)
{
    QWidget outside;
    QWidget root;
    auto* middle = new QWidget(&root);
    auto* probe = new ZoomProbe(middle);
    EXPECT_EQ(zoomLevel(probe), 1.0);
    setZoomLevel(&root, 1.7000000000000002);
    EXPECT_EQ(zoomLevel(probe), 1.7000000000000002);
    EXPECT_EQ(zoomLevel(&outside), 1.0);
    EXPECT_EQ(probe->changes, 1);
    EXPECT_EQ(zoomLevel(nullptr), 1.0);
}

TEST(ChatZoom, FontsScaleInLogicalPixels)
{
    QWidget root;
    setZoomLevel(&root, 0.5);
    const QFont font = zoomedFont(&root, 13, QFont::DemiBold);
    EXPECT_NEAR(font.pointSizeF() * root.logicalDpiY() / 72.0, 6.5, 1e-9);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
}

TEST(ChatSymbols, OwnDrawingsAreTintedWholly)
{
    ASSERT_TRUE(hasChatSymbol(QStringLiteral("hammer")));
    const QImage image = chatSymbol(QStringLiteral("hammer"), 16, Qt::red).toImage();
    EXPECT_EQ(image.size(), QSize(16, 16));
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++opaque;
                EXPECT_EQ(pixel.rgb(), QColor(Qt::red).rgb());
            }
        }
    EXPECT_GT(opaque, 20);
    EXPECT_FALSE(chatSymbol(QStringLiteral("no.such.symbol"), 16, Qt::red).isNull());
}

} // namespace
} // namespace vx::chatui
