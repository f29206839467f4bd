#pragma once

#include "platform/power/PowerStateMonitor.h"

namespace vx {

// A power monitor for tests: the test plugs and unplugs.
class FakePowerStateMonitor final : public PowerStateMonitor {
    Q_OBJECT
public:
    explicit FakePowerStateMonitor(bool pluggedIn = true, QObject* parent = nullptr);

    using PowerStateMonitor::setPluggedIn;
};

} // namespace vx
