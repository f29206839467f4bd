#pragma once

#include <chrono>

namespace vx {

// The time types of records, timestamps and delays, apart from the Scheduler so that a header
// that only stores a time does not depend on the timers.
using WallClock = std::chrono::system_clock;
using TimePoint = WallClock::time_point;
using Milliseconds = std::chrono::milliseconds;

} // namespace vx
