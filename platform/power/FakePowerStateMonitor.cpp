#include "platform/power/FakePowerStateMonitor.h"

namespace vx {

FakePowerStateMonitor::FakePowerStateMonitor(bool pluggedIn, QObject* parent) : PowerStateMonitor(pluggedIn, parent) {}

} // namespace vx
