#include "chat-ui/common/Zoom.h"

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

} // namespace
} // namespace vx::chatui
