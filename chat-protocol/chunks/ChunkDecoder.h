#pragma once

#include "core/json/Json.h"

#include <QByteArrayView>
#include <QDateTime>

namespace vx {

// Turns the UTF-8 text of one chunk into JSON (through the JSON layer's parser, which caps
// nesting) and carries the date reading that readers needing a date use.
class ChunkDecoder {
public:
    using DateReader = QDateTime (*)(const Json&);

    explicit ChunkDecoder(DateReader dateReader = nullptr) : dateReader_(dateReader) {}

    Json parse(QByteArrayView utf8) const;
    DateReader dateReader() const noexcept { return dateReader_; }

private:
    DateReader dateReader_;
};

// The decoder of chunk lines: ISO 8601 dates with fractional seconds. Made on first use.
const ChunkDecoder& chunkDecoder();

// Dates in JSON as ISO 8601 text in UTC. Reading takes "2024-05-01T12:30:45.123Z" (with a
// fraction whenever the text has a full stop) or "2024-05-01T12:30:45Z", with "Z" or a numeric
// zone such as "+0200"; anything else, a date alone included, fails with a decoding error.
// Writing gives milliseconds and "Z".
QDateTime iso8601FractionalDecoding(const Json& value);
Json iso8601FractionalEncoding(const QDateTime& date);

} // namespace vx
