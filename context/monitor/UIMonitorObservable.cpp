#include "context/monitor/UIMonitorObservable.h"

#include "context/monitor/UIMonitor.h"
#include "core/runtime/Executor.h"
#include "core/runtime/Scheduler.h"

#include <QPointer>

namespace vx {
namespace {
constexpr Milliseconds kRefreshInterval{3000};
}

UIMonitorObservable::UIMonitorObservable(UIMonitor& monitor, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , monitor_(monitor)
    , scheduler_(scheduler)
{
}

UIMonitorObservable::UIMonitorObservable() : UIMonitorObservable(UIMonitor::shared()) {}

UIMonitorObservable::~UIMonitorObservable()
{
    if (refreshTimer_)
        refreshTimer_->cancel();
}

void UIMonitorObservable::setData(GlobalState data)
{
    data_ = std::move(data);
    Q_EMIT dataChanged();
}

void UIMonitorObservable::setRefreshTimer(std::shared_ptr<TimerHandle> timer)
{
    if (timer == refreshTimer_)
        return;
    refreshTimer_ = std::move(timer);
    Q_EMIT refreshTimerChanged();
}

void UIMonitorObservable::setSelectedKeys(SelectedKeys keys)
{
    selectedKeys_ = std::move(keys);
    Q_EMIT selectedKeysChanged();
}

void UIMonitorObservable::startRefreshing()
{
    refresh();
    // A second start replaces the timer rather than leaving the first one firing.
    if (refreshTimer_)
        refreshTimer_->cancel();
    QPointer<UIMonitorObservable> guard(this);
    auto timer = std::make_shared<TimerHandle>(scheduler_.scheduleRepeating(kRefreshInterval, [guard] {
        if (guard)
            guard->scheduleRefresh();
    }));
    setRefreshTimer(std::move(timer));
}

void UIMonitorObservable::scheduleRefresh()
{
    QPointer<UIMonitorObservable> guard(this);
    Executor::main().post([guard] {
        if (guard)
            guard->refresh();
    });
}

void UIMonitorObservable::refresh()
{
    setData(monitor_.globalState());
}

UIMonitorObservable::Selection UIMonitorObservable::selection() const
{
    Selection selection;
    if (selectedKeys_.app) {
        if (auto application = data_.constFind(*selectedKeys_.app); application != data_.cend())
            selection.application = *application;
    }
    if (selectedKeys_.win && selection.application) {
        const auto& windows = selection.application->windows;
        if (auto window = windows.constFind(*selectedKeys_.win); window != windows.cend())
            selection.window = *window;
    }
    if (selectedKeys_.ele && selection.window) {
        const auto& index = selection.window->index;
        if (auto element = index.constFind(*selectedKeys_.ele); element != index.cend())
            selection.element = *element;
    }
    return selection;
}

} // namespace vx
