#include "platform/power/PowerStateMonitor.h"

#include "platform/power/linux/UPowerStateMonitor.h"

#include <atomic>

namespace vx {
namespace {

std::atomic<PowerStateMonitor*> installed{nullptr};

} // namespace

PowerStateMonitor::PowerStateMonitor(bool pluggedIn, QObject* parent) : QObject(parent), pluggedIn_(pluggedIn) {}

PowerStateMonitor& PowerStateMonitor::shared()
{
    static PowerStateMonitor* instance = [] {
        if (PowerStateMonitor* chosen = installed.load())
            return chosen;
        return static_cast<PowerStateMonitor*>(new UPowerStateMonitor);
    }();
    return *instance;
}

void PowerStateMonitor::installShared(PowerStateMonitor* monitor)
{
    installed.store(monitor);
}

void PowerStateMonitor::setPluggedIn(bool pluggedIn)
{
    if (pluggedIn == pluggedIn_)
        return;
    pluggedIn_ = pluggedIn;
    Q_EMIT isPluggedInChanged(pluggedIn);
}

} // namespace vx
