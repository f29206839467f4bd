// The observable copy of the monitor's model: the selection by keys, change notifications,
// and the three-second refresh in virtual time.
#include "context/monitor/UIMonitor.h"
#include "context/monitor/UIMonitorObservable.h"
#include "tests/context/support/FakeDesktopMonitorTest.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vx;
using namespace std::chrono_literals;
using test::FakeDesktop;

namespace {

class UIMonitorObservableTest : public test::FakeDesktopMonitorTest {
protected:
    void SetUp() override
    {
        FakeDesktopMonitorTest::SetUp();
        editor = desktop.addApp(100, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        window = desktop.addWindow(editor, 7, QStringLiteral("Report"));
        field = desktop.addText(editor, window, window, QStringLiteral("Draft"));
        makeMonitor();
        observable = std::make_unique<UIMonitorObservable>(*monitor, clock);
    }
    void TearDown() override
    {
        observable.reset();
        FakeDesktopMonitorTest::TearDown();
    }

    void startMonitor()
    {
        workspace.setFrontmostApplication(editor.running);
        monitor->start();
        settle();
    }

    std::unique_ptr<UIMonitorObservable> observable;
    FakeDesktop::App editor;
    a11y::Element window;
    a11y::Element field;
};

} // namespace

TEST_F(UIMonitorObservableTest, TheSelectionFollowsTheKeysDownward)
{
    startMonitor();
    observable->refresh();
    const QString app = QStringLiteral("org.example.Editor");
    const QString win = desktop.keyOf(window);
    const QString ele = desktop.keyOf(field);
    const std::optional<QString> none;
    const std::optional<QString> wrong = QStringLiteral("nothing");
    const struct {
        std::optional<QString> app, win, ele;
        bool hasApp, hasWin, hasEle;
    } table[] = {
        {app, win, ele, true, true, true},     {none, win, ele, false, false, false}, {wrong, win, ele, false, false, false},
        {app, wrong, ele, true, false, false}, {app, none, ele, true, false, false},  {app, win, wrong, true, true, false},
        {app, win, none, true, true, false},
    };
    for (const auto& row : table) {
        observable->setSelectedKeys({row.app, row.win, row.ele});
        const auto selection = observable->selection();
        EXPECT_EQ(selection.application.has_value(), row.hasApp);
        EXPECT_EQ(selection.window.has_value(), row.hasWin);
        EXPECT_EQ(selection.element.has_value(), row.hasEle);
    }
    observable->setSelectedKeys({app, win, ele});
    EXPECT_EQ(observable->selection().element->properties.value, QStringLiteral("Draft"));
}

TEST_F(UIMonitorObservableTest, NotifiesOnEveryAssignmentButTheSameTimer)
{
    QSignalSpy data(observable.get(), &UIMonitorObservable::dataChanged);
    QSignalSpy keys(observable.get(), &UIMonitorObservable::selectedKeysChanged);
    QSignalSpy timer(observable.get(), &UIMonitorObservable::refreshTimerChanged);
    observable->setData({});
    observable->setData({});
    observable->setSelectedKeys({});
    observable->setSelectedKeys({});
    EXPECT_EQ(data.count(), 2);
    EXPECT_EQ(keys.count(), 2);
    observable->setRefreshTimer(nullptr);
    EXPECT_EQ(timer.count(), 0);
    auto handle = std::make_shared<TimerHandle>();
    observable->setRefreshTimer(handle);
    observable->setRefreshTimer(handle);
    EXPECT_EQ(timer.count(), 1);
    observable->setRefreshTimer(nullptr);
    EXPECT_EQ(timer.count(), 2);
}

TEST_F(UIMonitorObservableTest, RefreshesEveryThreeSecondsWithOneTimer)
{
    observable->startRefreshing();
    EXPECT_TRUE(observable->data().isEmpty());
    EXPECT_EQ(clock.pendingTimers(), 1u);
    startMonitor();
    // The copy changes only at the next tick.
    EXPECT_TRUE(observable->data().isEmpty());
    clock.advance(3s);
    settle();
    EXPECT_TRUE(observable->data().contains(QStringLiteral("org.example.Editor")));

    // A second start replaces the timer: one timer, one refresh per tick.
    const auto first = observable->refreshTimer();
    observable->startRefreshing();
    EXPECT_NE(observable->refreshTimer(), first);
    EXPECT_FALSE(first->isActive());
    QSignalSpy data(observable.get(), &UIMonitorObservable::dataChanged);
    clock.advance(3s);
    settle();
    EXPECT_EQ(data.count(), 1);
    monitor->stop();
    clock.advance(3s);
    settle();
    EXPECT_TRUE(observable->data().isEmpty());

    // The timer ends with the model.
    const auto last = observable->refreshTimer();
    observable.reset();
    EXPECT_FALSE(last->isActive());
}
