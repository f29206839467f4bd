#pragma once

#include "core/runtime/Clock.h"

#include <QByteArray>

#include <optional>
#include <string_view>

// ISO 8601 dates: the server API's internet date-time with fractional seconds in UTC, and the
// chat protocol's more lenient reading.
namespace vx::json::iso8601 {

// "2025-01-31T09:30:00.250Z": always UTC, always three fractional digits (milliseconds,
// rounded toward the past).
QByteArray format(TimePoint date);

// Reads an internet date-time that has a fractional part ("Z" or a "+hh:mm" offset), as
// milliseconds since 1970 (the fraction keeps millisecond precision). Nothing when the text
// has another form.
std::optional<qint64> parseMilliseconds(std::string_view text);

// The same as a TimePoint; nothing also for a date the clock cannot hold (before 1678 or
// after 2261).
std::optional<TimePoint> parse(std::string_view text);
bool fitsTimePoint(qint64 milliseconds);

// The chat protocol's reading: a fraction when the text has a full stop, else whole seconds;
// "Z" or a numeric zone with or without a colon ("+0200", "-02:00"). Milliseconds since 1970.
std::optional<qint64> parseLenientMilliseconds(std::string_view text);

} // namespace vx::json::iso8601
