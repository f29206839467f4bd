#include "chat-protocol/ReasoningPart.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/JsonWriter.h"

namespace vx {

ReasoningPart ReasoningPart::decode(const Json& value)
{
    const JsonReader reader(value);
    auto text = reader.requiredString("text");
    auto state = reader.optionalRawValue("state", &ReasoningPart::stateFromRawValue);
    auto providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return ReasoningPart(std::move(text), state, std::move(providerMetadata));
}

Json ReasoningPart::encode() const
{
    return JsonWriter()
        .add("type", type)
        .add("text", text)
        .addIfPresent("state", state)
        .addIfPresent("providerMetadata", providerMetadata)
        .take();
}

std::optional<ReasoningPart::State> ReasoningPart::stateFromRawValue(QStringView raw) noexcept
{
    if (raw == u"streaming")
        return State::streaming;
    if (raw == u"done")
        return State::done;
    return std::nullopt;
}

QLatin1StringView rawValue(ReasoningPart::State state) noexcept
{
    return state == ReasoningPart::State::streaming ? QLatin1StringView("streaming") : QLatin1StringView("done");
}

std::size_t hashValue(const ReasoningPart& part)
{
    Hasher hasher;
    hasher.add(std::string_view("reasoning"));
    hasher.add(part.text);
    hasher.add(part.state);
    hasher.add(part.providerMetadata);
    return hasher.result();
}

} // namespace vx
