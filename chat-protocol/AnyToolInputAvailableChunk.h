#pragma once

#include "chat-protocol/ChatPayload.h"
#include "chat-protocol/ProviderMetadata.h"
#include "core/json/Json.h"

#include <QString>

#include <concepts>
#include <cstddef>
#include <optional>

namespace vx {

// The chunk that hands over a tool call's complete input ("tool-input-available"): what the
// chunk reader and the message builder need of the application's type. fromJson reads the
// whole chunk object, "type" included, and throws an exception derived from vx::Error on bad
// input.
template <typename T>
concept AnyToolInputAvailableChunk = std::copyable<T> && ChatPayload<typename T::Input>
    && requires(const T& chunk, const vx::Json& json) {
           { T::fromJson(json) } -> std::same_as<T>;
           { chunk.toolCallId() } -> std::convertible_to<QString>;
           { chunk.toolName() } -> std::convertible_to<QString>;
           { chunk.input() } -> std::convertible_to<typename T::Input>;
           { chunk.providerExecuted() } -> std::convertible_to<std::optional<bool>>;
           { chunk.providerMetadata() } -> std::convertible_to<std::optional<ProviderMetadata>>;
           { chunk.dynamic() } -> std::convertible_to<std::optional<bool>>;
           { chunk == chunk } -> std::convertible_to<bool>;
           { hashValue(chunk) } -> std::convertible_to<std::size_t>;
       };

} // namespace vx
