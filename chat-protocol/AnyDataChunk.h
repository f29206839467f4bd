#pragma once

#include "chat-protocol/ChatPayload.h"
#include "core/json/Json.h"

#include <QString>

#include <concepts>
#include <cstddef>
#include <optional>

namespace vx {

// A chunk of application data ("data-" and a name): what the chunk reader and the message
// builder need of the application's data chunk type. fromJson reads the whole chunk object,
// "type" included, and throws an exception derived from vx::Error on bad input.
template <typename T>
concept AnyDataChunk = std::copyable<T> && ChatPayload<typename T::Data>
    && requires(const T& chunk, const vx::Json& json) {
           { T::fromJson(json) } -> std::same_as<T>;
           { chunk.type() } -> std::convertible_to<QString>; // the whole "type" text
           { chunk.id() } -> std::convertible_to<std::optional<QString>>;
           { chunk.data() } -> std::convertible_to<typename T::Data>;
           { chunk.transient() } -> std::convertible_to<std::optional<bool>>;
           { chunk == chunk } -> std::convertible_to<bool>;
           { hashValue(chunk) } -> std::convertible_to<std::size_t>;
       };

} // namespace vx
