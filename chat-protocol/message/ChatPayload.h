#pragma once

// What the chat message model needs of the three payloads it carries without looking into
// them: the data of a data part, the input and the output of a tool call.
#include "core/json/Json.h"

#include <concepts>
#include <cstddef>

namespace vx {

namespace json {
class Decoder;
}

template <typename T>
concept ChatPayload = std::copyable<T> && requires(const T& value, const json::Decoder& decoder)
{
    {
        T::decode(decoder)
        } -> std::same_as<T>; // throws an exception derived from vx::Error on bad input
    {
        value.toJson()
        } -> std::same_as<vx::Json>;
    {
        value == value
        } -> std::convertible_to<bool>;
    {
        hashValue(value)
        } -> std::convertible_to<std::size_t>; // found by argument-dependent lookup
};

} // namespace vx
