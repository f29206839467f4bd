#pragma once

#include "core/json/Json.h"

#include <QDateTime>

namespace vx {

// Dates in JSON as ISO-8601 text in UTC. Reading takes "2024-05-01T12:30:45.123Z" (with a
// fraction whenever the text has a full stop) or "2024-05-01T12:30:45Z", with "Z" or a numeric
// zone such as "+0200"; anything else, a date alone included, fails with a DecodingError.
// Writing gives milliseconds and "Z".
QDateTime iso8601FractionalDecoding(const Json& value);
Json iso8601FractionalEncoding(const QDateTime& date);

} // namespace vx
