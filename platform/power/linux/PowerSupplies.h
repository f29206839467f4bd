#pragma once

#include <QString>

namespace vx {

// Whether the kernel's power supplies (the folders of /sys/class/power_supply) say the
// machine runs on external power: a mains or USB supply online says yes; otherwise only
// system batteries that discharge (none charging) say no; anything else, no supplies at all
// included, counts as external power. Batteries of devices (a mouse, a headset) do not count.
bool pluggedInFromPowerSupplies(const QString& root = QStringLiteral("/sys/class/power_supply"));

} // namespace vx
