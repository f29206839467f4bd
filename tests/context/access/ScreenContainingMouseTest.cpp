#include "context/access/ScreenContainingMouse.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace vx;

TEST(ScreenContainingMouse, MinimumEdgesBelongToAScreenMaximumEdgesDoNot)
{
    const QList<QRect> screens = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080), QRect(0, 0, 400, 400)};
    const struct {
        QPoint point;
        qsizetype index;
    } table[] = {
        {{0, 0}, 0},      {{1279, 1023}, 0}, {{1280, 10}, 1}, // the right edge of the first is the left edge of the second
        {{10, 1024}, -1},                                     // the bottom edge of the first
        {{3200, 0}, -1},                                      // the right edge of the second
        {{100, 100}, 0},                                      // two screens hold it: the first in the list wins
        {{-1, 5}, -1},
    };
    for (const auto& row : table)
        EXPECT_EQ(indexOfRectContaining(row.point, screens), row.index) << row.point.x() << "," << row.point.y();
}

TEST(ScreenContainingMouse, FindsTheScreenOfThePointer)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_TRUE(primary);
    QCursor::setPos(primary->geometry().center());
    QTRY_COMPARE(QCursor::pos(), primary->geometry().center());
    EXPECT_EQ(screenContainingMouse(), primary);
}
