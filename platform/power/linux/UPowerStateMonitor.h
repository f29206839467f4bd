#pragma once

#include "core/runtime/Timer.h"
#include "platform/power/PowerStateMonitor.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>

namespace vx {

// The power state from UPower ("org.freedesktop.UPower", property "OnBattery", followed
// through "PropertiesChanged"), on the bus it is given. Until UPower answers, and whenever
// it is not on the bus, the kernel's power supplies under `powerSupplies` decide, read again
// every 10 seconds (the kernel tells nobody when `online` changes) until UPower turns up. Only
// messages from the connection that owns UPower's name are believed. Nothing here waits on
// the bus: made and used on the GUI thread.
class UPowerStateMonitor final : public PowerStateMonitor {
    Q_OBJECT
public:
    static constexpr Milliseconds powerSupplyPollInterval{10'000};

    explicit UPowerStateMonitor(QDBusConnection bus = QDBusConnection::systemBus(),
                                QString powerSupplies = QStringLiteral("/sys/class/power_supply"),
                                Scheduler& scheduler = systemScheduler(), QObject* parent = nullptr);

private Q_SLOTS:
    void propertiesChanged(const QDBusMessage& message);

private:
    QCoro::Task<void> lookUpOwner();
    // UPower's name changed hands; empty: UPower left the bus.
    void follow(const QString& owner);
    QCoro::Task<void> readOnBattery();
    void readPowerSupplies();
    // Without UPower: the supplies now, and every poll interval.
    void followPowerSupplies();

    QDBusConnection bus_;
    const QString powerSupplies_;
    Scheduler& scheduler_;
    ScopedTimer supplyPoll_;
    // The unique name that owns UPower's name; empty while nobody does.
    QString owner_;
    // Moves on when the owner changes: answers meant for an earlier owner are dropped.
    quint64 epoch_ = 0;
};

} // namespace vx
