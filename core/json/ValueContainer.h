#pragma once

#include "core/json/Json.h"
#include "core/json/JsonCoding.h"

#include <cstddef>

namespace vx::json {

// Structural JSON equality: objects compare in any key order, numbers by value (1 equals
// 1.0). hash agrees with it.
bool equals(const Json& a, const Json& b);
std::size_t hash(const Json& value);

// Any JSON value (null, Boolean, number, string, array or object), kept as it came.
class ValueContainer {
public:
    ValueContainer() = default;
    explicit ValueContainer(Json value) : value_(std::move(value)) {}

    const Json& value() const { return value_; }
    bool isNull() const { return value_.is_null(); }

    // A present value that is JSON true (not merely truthy).
    bool isTrue() const { return value_.is_boolean() && value_.get<bool>(); }

    friend bool operator==(const ValueContainer& a, const ValueContainer& b) { return equals(a.value_, b.value_); }
    friend std::size_t hashValue(const ValueContainer& container) { return hash(container.value_); }

private:
    Json value_;
};

// A JSON object whose members are any JSON values (a free-form object).
class ObjectContainer {
public:
    ObjectContainer() : value_(Json::object()) {}
    // `value` must be an object.
    explicit ObjectContainer(Json value);

    const Json& value() const { return value_; }

    friend bool operator==(const ObjectContainer& a, const ObjectContainer& b) { return equals(a.value_, b.value_); }
    friend std::size_t hashValue(const ObjectContainer& container) { return hash(container.value_); }

private:
    Json value_;
};

template <>
struct Coding<ValueContainer> {
    static constexpr bool acceptsNull = true;
    static std::string_view typeName() { return "a value"; }
    static ValueContainer decode(const Decoder& decoder) { return ValueContainer(decoder.json()); }
    static Json encode(const ValueContainer& value) { return value.value(); }
};

template <>
struct Coding<ObjectContainer> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "an object"; }
    static ObjectContainer decode(const Decoder& decoder) { return ObjectContainer(decoder.object().decoder().json()); }
    static Json encode(const ObjectContainer& value) { return value.value(); }
};

} // namespace vx::json
