#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "chat-protocol/SharedText.h"
#include "platform/Json.h"

#include <QLatin1StringView>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace vx {

// The model's or the user's text.
struct TextPart {
    enum class State { streaming, done };

    static constexpr QLatin1StringView type{"text"};
    SharedText text;
    std::optional<State> state;
    std::optional<ProviderMetadata> providerMetadata;

    // A finished part without provider metadata.
    explicit TextPart(SharedText text)
        : text(std::move(text))
        , state(State::done)
    {
    }
    TextPart(SharedText text, std::optional<State> state, std::optional<ProviderMetadata> providerMetadata)
        : text(std::move(text))
        , state(state)
        , providerMetadata(std::move(providerMetadata))
    {
    }

    // Reads "text", "state" and "providerMetadata"; "type" was matched by the caller.
    static TextPart decode(const Json& value);
    Json encode() const;

    static std::optional<State> stateFromRawValue(QStringView raw) noexcept;

    friend bool operator==(const TextPart&, const TextPart&) = default;
};

QLatin1StringView rawValue(TextPart::State state) noexcept;
std::size_t hashValue(const TextPart& part);

} // namespace vx
