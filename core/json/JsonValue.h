#pragma once

#include "core/json/Json.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace vx {

namespace json {
class Decoder;
}

// Any JSON value, compared by content: objects are equal when they hold the same keys with
// equal values, in any order. Numbers keep the kind they were read as (a non-negative integer
// that fits is a signed integer); numbers of different kinds are never equal. Immutable, so
// copies share one tree.
class JsonValue {
public:
    enum class Kind { null, boolean, signedInteger, unsignedInteger, fractional, string, array, object };

    JsonValue() = default; // null

    // Null is one of its values, so a required member may hold it.
    static constexpr bool acceptsNull = true;
    static constexpr std::string_view schemaName = "a value";

    // Fails with a decoding error on text that is not UTF-8, on numbers that are not finite and
    // on nesting deeper than json::defaultMaxDepth.
    static JsonValue decode(const json::Decoder& decoder);
    Json toJson() const { return json(); }

    const Json& json() const noexcept;
    Kind kind() const noexcept;
    bool isNull() const noexcept { return !value_; }

    friend bool operator==(const JsonValue& a, const JsonValue& b);

private:
    std::shared_ptr<const Json> value_; // none for null
};

std::size_t hashValue(const JsonValue& value);

} // namespace vx
