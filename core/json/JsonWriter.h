#pragma once

#include "core/json/Json.h"

#include <QByteArray>

namespace vx::json {

// Writes JSON the way the server API's clients write request bodies: optionally with keys
// sorted by their UTF-8 bytes and pretty-printed (two-space indent, "key" : value), "/"
// escaped as "\/" unless told otherwise, control characters escaped, other characters as
// UTF-8. Integral doubles are written without a fraction (1000.0 as 1000); a number that is
// not finite, or nesting deeper than 512 levels, throws an EncodingError.
struct WriterOptions {
    bool sortedKeys = false;
    bool prettyPrinted = false;
    bool escapeSlashes = true;
};

QByteArray write(const Json& value, const WriterOptions& options = {});

// The text of a double as the writer gives it: the shortest form that reads back as the same
// value, plain between 1e-4 and 2^53, exponential (1e+16, 1e-05) outside.
QByteArray formatNumber(double value);

} // namespace vx::json
