#pragma once

// What the chunk reader and the message builder need of the application's own chunk types:
// the data chunk, and the chunks that hand over a tool call's input and output. Each reads the
// whole chunk object, "type" included, and throws an exception derived from vx::Error on bad
// input.

#include "chat-protocol/message/ChatPayload.h"
#include "chat-protocol/message/ProviderMetadata.h"

#include <QString>

#include <concepts>
#include <cstddef>
#include <optional>

namespace vx {

// A chunk of application data ("data-" and a name).
template <typename T>
concept AnyDataChunk = std::copyable<T> && ChatPayload<typename T::Data> && requires(const T& chunk,
                                                                                     const json::Decoder& decoder)
{
    {
        T::decode(decoder)
        } -> std::same_as<T>;
    {
        chunk.type()
        } -> std::convertible_to<QString>; // the whole "type" text
    {
        chunk.id()
        } -> std::convertible_to<std::optional<QString>>;
    {
        chunk.data()
        } -> std::convertible_to<typename T::Data>;
    {
        chunk.transient()
        } -> std::convertible_to<std::optional<bool>>;
    {
        chunk == chunk
        } -> std::convertible_to<bool>;
    {
        hashValue(chunk)
        } -> std::convertible_to<std::size_t>;
};

// The chunk that hands over a tool call's complete input ("tool-input-available").
template <typename T>
concept AnyToolInputAvailableChunk =
    std::copyable<T> && ChatPayload<typename T::Input> && requires(const T& chunk, const json::Decoder& decoder)
{
    {
        T::decode(decoder)
        } -> std::same_as<T>;
    {
        chunk.toolCallId()
        } -> std::convertible_to<QString>;
    {
        chunk.toolName()
        } -> std::convertible_to<QString>;
    {
        chunk.input()
        } -> std::convertible_to<typename T::Input>;
    {
        chunk.providerExecuted()
        } -> std::convertible_to<std::optional<bool>>;
    {
        chunk.providerMetadata()
        } -> std::convertible_to<std::optional<ProviderMetadata>>;
    {
        chunk.dynamic()
        } -> std::convertible_to<std::optional<bool>>;
    {
        chunk == chunk
        } -> std::convertible_to<bool>;
    {
        hashValue(chunk)
        } -> std::convertible_to<std::size_t>;
};

// The chunk that hands over a tool call's output ("tool-output-available").
template <typename T>
concept AnyToolOutputAvailableChunk =
    std::copyable<T> && ChatPayload<typename T::Output> && requires(const T& chunk, const json::Decoder& decoder)
{
    {
        T::decode(decoder)
        } -> std::same_as<T>;
    {
        chunk.toolCallId()
        } -> std::convertible_to<QString>;
    {
        chunk.output()
        } -> std::convertible_to<typename T::Output>;
    {
        chunk.providerExecuted()
        } -> std::convertible_to<std::optional<bool>>;
    {
        chunk.dynamic()
        } -> std::convertible_to<std::optional<bool>>;
    {
        chunk.preliminary()
        } -> std::convertible_to<std::optional<bool>>;
    {
        chunk == chunk
        } -> std::convertible_to<bool>;
    {
        hashValue(chunk)
        } -> std::convertible_to<std::size_t>;
};

} // namespace vx
