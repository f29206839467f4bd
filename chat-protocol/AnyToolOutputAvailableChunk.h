#pragma once

#include "chat-protocol/ChatPayload.h"
#include "core/json/Json.h"

#include <QString>

#include <concepts>
#include <cstddef>
#include <optional>

namespace vx {

// The chunk that hands over a tool call's output ("tool-output-available"): what the chunk
// reader and the message builder need of the application's type. fromJson reads the whole
// chunk object, "type" included, and throws an exception derived from vx::Error on bad input.
template <typename T>
concept AnyToolOutputAvailableChunk = std::copyable<T> && ChatPayload<typename T::Output>
    && requires(const T& chunk, const vx::Json& json) {
           { T::fromJson(json) } -> std::same_as<T>;
           { chunk.toolCallId() } -> std::convertible_to<QString>;
           { chunk.output() } -> std::convertible_to<typename T::Output>;
           { chunk.providerExecuted() } -> std::convertible_to<std::optional<bool>>;
           { chunk.dynamic() } -> std::convertible_to<std::optional<bool>>;
           { chunk.preliminary() } -> std::convertible_to<std::optional<bool>>;
           { chunk == chunk } -> std::convertible_to<bool>;
           { hashValue(chunk) } -> std::convertible_to<std::size_t>;
       };

} // namespace vx
