#pragma once

#include "core/json/Json.h"

#include <QByteArrayView>
#include <QDateTime>

namespace vx {

// Turns UTF-8 bytes into JSON for the chat model's readers. Text that is not JSON, not UTF-8
// or nested deeper than JsonReader::maximumDepth fails with a DecodingError; nothing else
// escapes. Carries the date reading of the readers that need one.
class JSONDecoder {
public:
    using DateDecodingStrategy = QDateTime (*)(const Json&);

    explicit JSONDecoder(DateDecodingStrategy dateDecodingStrategy = nullptr)
        : dateDecodingStrategy_(dateDecodingStrategy)
    {
    }

    Json parse(QByteArrayView utf8) const;
    DateDecodingStrategy dateDecodingStrategy() const noexcept { return dateDecodingStrategy_; }

private:
    DateDecodingStrategy dateDecodingStrategy_;
};

// The decoder of chunk lines: ISO-8601 dates with fractional seconds. Made on first use.
const JSONDecoder& chunkDecoder();

} // namespace vx
