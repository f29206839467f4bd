#pragma once

#include "context/monitor/MonitorState.h"
#include "core/runtime/Timer.h"

#include <QObject>

#include <memory>
#include <optional>

namespace vx {

class UIMonitor;

// An observable copy of the UI monitor's model for a view that browses it, refreshed every
// three seconds once started, with the keys of the application, window and element chosen
// in that view. Lives on the GUI thread.
class UIMonitorObservable : public QObject {
    Q_OBJECT
    Q_PROPERTY(vx::GlobalState data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(
        std::shared_ptr<vx::TimerHandle> refreshTimer READ refreshTimer WRITE setRefreshTimer NOTIFY refreshTimerChanged)
    Q_PROPERTY(vx::UIMonitorObservable::SelectedKeys selectedKeys READ selectedKeys WRITE setSelectedKeys NOTIFY
                   selectedKeysChanged)
public:
    struct SelectedKeys {
        std::optional<QString> app;
        std::optional<QString> win;
        std::optional<QString> ele;
        bool operator==(const SelectedKeys&) const = default;
    };

    // The records the selected keys name.
    struct Selection {
        std::optional<ApplicationState> application;
        std::optional<WindowState> window;
        std::optional<UIModel::Element> element;
    };

    explicit UIMonitorObservable(UIMonitor& monitor, Scheduler& scheduler = systemScheduler(), QObject* parent = nullptr);
    UIMonitorObservable();
    ~UIMonitorObservable() override;

    const GlobalState& data() const { return data_; }
    // Notifies on every assignment.
    void setData(GlobalState data);

    // The running refresh timer, or none.
    const std::shared_ptr<TimerHandle>& refreshTimer() const { return refreshTimer_; }
    // Notifies unless it is the timer held already (or none over none).
    void setRefreshTimer(std::shared_ptr<TimerHandle> timer);

    const SelectedKeys& selectedKeys() const { return selectedKeys_; }
    // Notifies on every assignment.
    void setSelectedKeys(SelectedKeys keys);

    // Copies the monitor's model now and then every three seconds. Called again, it replaces
    // the timer (the old one stops).
    void startRefreshing();
    // Runs a refresh on the GUI thread, soon.
    void scheduleRefresh();
    // Copies the monitor's model.
    void refresh();

    Selection selection() const;

Q_SIGNALS:
    void dataChanged();
    void refreshTimerChanged();
    void selectedKeysChanged();

private:
    UIMonitor& monitor_;
    Scheduler& scheduler_;
    GlobalState data_;
    std::shared_ptr<TimerHandle> refreshTimer_;
    SelectedKeys selectedKeys_;
};

} // namespace vx
