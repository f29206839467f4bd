// Where new windows go: wholly on the screen under the pointer, centred the first time and at
// their last place (moved onto the screen) after.
#include "ui/windows/WindowPlacement.h"
#include "ui/windows/WindowRegistry.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace vx;

TEST(WindowPlacement, PlacesTheFrameWhollyInTheFreeArea)
{
    struct Case {
        const char* name;
        QRect available;
        QSize frame;
        std::optional<QRect> remembered;
        QRect placed;
    };
    const QRect fullHd(0, 0, 1920, 1053); // a 1080-high screen under a 27-high bottom panel
    const QRect rightScreen(1920, 0, 2560, 1400);
    const QRect leftPanel(64, 0, 1216, 1024);
    const std::vector<Case> cases = {
        {"first time: centred", fullHd, {980, 720}, std::nullopt, {470, 166, 980, 720}},
        {"centred on a second screen", rightScreen, {900, 600}, std::nullopt, {2750, 400, 900, 600}},
        {"a last place on the screen is kept", fullHd, {980, 720}, QRect(100, 100, 980, 720), {100, 100, 980, 720}},
        {"bottom off the screen: moved up", fullHd, {980, 720}, QRect(940, 375, 980, 720), {940, 333, 980, 720}},
        {"right and top off: moved in", fullHd, {980, 720}, QRect(1500, -40, 980, 720), {940, 0, 980, 720}},
        {"under a left panel: moved right", leftPanel, {900, 600}, QRect(0, 200, 900, 600), {64, 200, 900, 600}},
        {"a last place on another screen: centred",
         rightScreen,
         {900, 600},
         QRect(100, 100, 900, 600),
         {2750, 400, 900, 600}},
        {"larger than the area: shrunk", QRect(0, 27, 1280, 997), {1000, 1200}, std::nullopt, {140, 27, 1000, 997}},
        {"wider than the area, remembered", fullHd, {2400, 700}, QRect(300, 300, 2400, 700), {0, 300, 1920, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = placedWindowFrame(c.available, c.frame, c.remembered);
        EXPECT_EQ(placed, c.placed);
        EXPECT_TRUE(c.available.contains(placed));
    }
}

TEST(WindowPlacement, AWindowTheRegistryOpensIsWhollyOnTheScreenUnderThePointer)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect available = screen->availableGeometry();
    QCursor::setPos(available.center());

    // Made where it would hang off the bottom right, the way a window manager placed the chat.
    QPointer<QWidget> made;
    WindowRegistry registry;
    registry.registerWindow(QStringLiteral("windowedChat"), [&] {
        made = new QWidget;
        made->resize(980, 720);
        made->move(available.right() - 340, available.bottom() - 648);
        return made.data();
    });
    ASSERT_TRUE(registry.openWindow(QStringLiteral("windowedChat")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(made));
    EXPECT_TRUE(available.contains(made->frameGeometry())) << made->frameGeometry().x() << "," << made->frameGeometry().y();
    EXPECT_EQ(made->frameGeometry().center(), available.center());

    // Hidden, then moved partly off the screen: opened again, it comes back as close to there as fits.
    made->hide();
    made->move(available.right() - 300, available.top() + 100);
    ASSERT_TRUE(registry.openWindow(QStringLiteral("windowedChat")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(made));
    EXPECT_TRUE(available.contains(made->frameGeometry()));
    EXPECT_EQ(made->frameGeometry().topLeft(),
              QPoint(available.right() + 1 - made->frameGeometry().width(), available.top() + 100));
}
