#pragma once

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/JsonWriter.h"
#include "chat-protocol/ProviderMetadata.h"
#include "chat-protocol/SharedText.h"
#include "core/json/Json.h"

#include <QLatin1StringView>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace vx {

// Whether a text or reasoning part is still growing.
enum class StreamedTextState { streaming, done };

QLatin1StringView rawValue(StreamedTextState state) noexcept;
std::optional<StreamedTextState> streamedTextStateFromRawValue(QStringView raw) noexcept;

// The record shared by the text and the reasoning part: streamed text, its state and the
// provider's metadata. Part is the concrete part, which names its "type".
template <typename Part>
struct StreamedTextPart {
    using State = StreamedTextState;

    SharedText text;
    std::optional<State> state;
    std::optional<ProviderMetadata> providerMetadata;

    // A finished part without provider metadata.
    explicit StreamedTextPart(SharedText text)
        : text(std::move(text))
        , state(State::done)
    {
    }
    StreamedTextPart(SharedText text, std::optional<State> state, std::optional<ProviderMetadata> providerMetadata)
        : text(std::move(text))
        , state(state)
        , providerMetadata(std::move(providerMetadata))
    {
    }

    // Reads "text", "state" and "providerMetadata"; "type" was matched by the caller.
    static Part decode(const Json& value)
    {
        const JsonReader reader(value);
        auto text = reader.requiredString("text");
        auto state = reader.optionalRawValue("state", &StreamedTextPart::stateFromRawValue);
        auto providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
        return Part(std::move(text), state, std::move(providerMetadata));
    }

    Json encode() const
    {
        return JsonWriter()
            .add("type", Part::type)
            .add("text", text)
            .addIfPresent("state", state)
            .addIfPresent("providerMetadata", providerMetadata)
            .take();
    }

    static std::optional<State> stateFromRawValue(QStringView raw) noexcept
    {
        return streamedTextStateFromRawValue(raw);
    }

    friend bool operator==(const StreamedTextPart&, const StreamedTextPart&) = default;

    friend std::size_t hashValue(const Part& part)
    {
        Hasher hasher;
        hasher.add(std::string_view(Part::type.data(), std::size_t(Part::type.size())));
        hasher.add(part.text);
        hasher.add(part.state);
        hasher.add(part.providerMetadata);
        return hasher.result();
    }
};

} // namespace vx
