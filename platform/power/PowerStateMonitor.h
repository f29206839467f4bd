#pragma once

#include <QObject>

namespace vx {

// Whether the machine runs on external power, observable on the GUI thread. Missing
// information counts as plugged in: the answer is false only when the system says that the
// batteries power it. Observers are told only when the value changes.
class PowerStateMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPluggedIn READ isPluggedIn NOTIFY isPluggedInChanged)
public:
    // UPower on the system bus, made on first use (on the GUI thread) unless a test
    // installed another one before.
    static PowerStateMonitor& shared();
    // Replaces the shared instance (tests). Must happen before the first use of shared().
    static void installShared(PowerStateMonitor* monitor);

    bool isPluggedIn() const { return pluggedIn_; }

Q_SIGNALS:
    void isPluggedInChanged(bool isPluggedIn);

protected:
    explicit PowerStateMonitor(bool pluggedIn, QObject* parent = nullptr);
    // Stores the value; notifies only when it differs.
    void setPluggedIn(bool pluggedIn);

private:
    bool pluggedIn_;
};

} // namespace vx
