#pragma once

#include "core/json/Json.h"
#include "core/runtime/Clock.h"

#include <QString>

#include <optional>

namespace vx {

// Dates of the sign-in client: instants as seconds since 1970 (the stored JSON's form),
// and the few text forms the identity provider's answers use.
namespace signin_dates {

double secondsSince1970(TimePoint instant);
// Clamped to about ±285 years around 1970, the range a TimePoint holds.
TimePoint fromSecondsSince1970(double seconds);
// `instant` plus a number of seconds, clamped the same way.
TimePoint adding(TimePoint instant, double seconds);

// A text that is entirely a floating-point number in the C locale (no blanks around it).
std::optional<double> parseNumber(const QString& text);

// "yyyy-MM-ddTHH:mm:ss" then "Z" or a numeric offset ("+02:00", "+0200").
std::optional<TimePoint> parseInternetDateTime(const QString& text);
// The same with exactly three fractional digits: "yyyy-MM-ddTHH:mm:ss.SSS" + zone.
std::optional<TimePoint> parseDateTimeWithMilliseconds(const QString& text);
// "yyyy-MM-ddTHH:mm:ss.SSSZ" with a literal Z, read as UTC.
std::optional<TimePoint> parseUTCMilliseconds(const QString& text);

// "2026-01-01 00:00:00 +0000": the default text of an instant in descriptions.
QString describe(TimePoint instant);

} // namespace signin_dates

// A JSON number; or text that is wholly a number. Nothing for anything else (or no value).
std::optional<double> numericValue(const Json& value);
std::optional<double> numericValue(const Json* value);

} // namespace vx
