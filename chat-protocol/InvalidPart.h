#pragma once

#include "core/json/Json.h"

#include <QString>

#include <cstddef>

namespace vx {

// What remains of a message part that could not be read: why it could not.
struct InvalidPart {
    QString decodingError;

    explicit InvalidPart(QString decodingError)
        : decodingError(std::move(decodingError))
    {
    }

    static InvalidPart decode(const Json& value);
    Json encode() const;

    friend bool operator==(const InvalidPart&, const InvalidPart&) = default;
};

std::size_t hashValue(const InvalidPart& part);

} // namespace vx
