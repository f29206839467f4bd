#pragma once

#include <QString>

namespace vx {

// A time in the claim checks' texts: the shortest decimal that reads back as the same
// double, always with a fractional part ("1767225600.0", "1.5").
QString formatClaimSeconds(double seconds);

} // namespace vx
