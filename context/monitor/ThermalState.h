#pragma once

namespace vx {

// How hot the machine runs, as the platform reports it. Linux reports no such state to a
// process, so the monitor sees nominal unless it is given another source.
enum class ThermalState { nominal, fair, serious, critical };

} // namespace vx
