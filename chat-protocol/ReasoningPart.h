#pragma once

#include "chat-protocol/ProviderMetadata.h"
#include "chat-protocol/SharedText.h"
#include "platform/Json.h"

#include <QLatin1StringView>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace vx {

// The model's reasoning, shown apart from its answer.
struct ReasoningPart {
    enum class State { streaming, done };

    static constexpr QLatin1StringView type{"reasoning"};
    SharedText text;
    std::optional<State> state;
    std::optional<ProviderMetadata> providerMetadata;

    // A finished part without provider metadata.
    explicit ReasoningPart(SharedText text)
        : text(std::move(text))
        , state(State::done)
    {
    }
    ReasoningPart(SharedText text, std::optional<State> state, std::optional<ProviderMetadata> providerMetadata)
        : text(std::move(text))
        , state(state)
        , providerMetadata(std::move(providerMetadata))
    {
    }

    // Reads "text", "state" and "providerMetadata"; "type" was matched by the caller.
    static ReasoningPart decode(const Json& value);
    Json encode() const;

    static std::optional<State> stateFromRawValue(QStringView raw) noexcept;

    friend bool operator==(const ReasoningPart&, const ReasoningPart&) = default;
};

QLatin1StringView rawValue(ReasoningPart::State state) noexcept;
std::size_t hashValue(const ReasoningPart& part);

} // namespace vx
