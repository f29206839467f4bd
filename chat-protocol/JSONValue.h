#pragma once

#include "core/json/Json.h"

#include <cstddef>
#include <memory>

namespace vx {

// Any JSON value, compared by content: objects are equal when they hold the same keys with
// equal values, in any order. Numbers keep the kind they were read as (a non-negative integer
// that fits is a signed integer); numbers of different kinds are never equal. Immutable, so
// copies share one tree.
class JSONValue {
public:
    enum class Kind { null, boolean, signedInteger, unsignedInteger, fractional, string, array, object };

    JSONValue() = default; // null

    // Fails with a DecodingError on text that is not UTF-8, on numbers that are not finite and
    // on nesting deeper than JsonReader::maximumDepth.
    static JSONValue fromJson(const Json& value);
    Json toJson() const { return json(); }

    const Json& json() const noexcept;
    Kind kind() const noexcept;
    bool isNull() const noexcept { return !value_; }

    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    std::shared_ptr<const Json> value_; // none for null
};

std::size_t hashValue(const JSONValue& value);

} // namespace vx
