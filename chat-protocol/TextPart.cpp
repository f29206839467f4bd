#include "chat-protocol/TextPart.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/JsonWriter.h"

namespace vx {

TextPart TextPart::decode(const Json& value)
{
    const JsonReader reader(value);
    auto text = reader.requiredString("text");
    auto state = reader.optionalRawValue("state", &TextPart::stateFromRawValue);
    auto providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
    return TextPart(std::move(text), state, std::move(providerMetadata));
}

Json TextPart::encode() const
{
    return JsonWriter()
        .add("type", type)
        .add("text", text)
        .addIfPresent("state", state)
        .addIfPresent("providerMetadata", providerMetadata)
        .take();
}

std::optional<TextPart::State> TextPart::stateFromRawValue(QStringView raw) noexcept
{
    if (raw == u"streaming")
        return State::streaming;
    if (raw == u"done")
        return State::done;
    return std::nullopt;
}

QLatin1StringView rawValue(TextPart::State state) noexcept
{
    return state == TextPart::State::streaming ? QLatin1StringView("streaming") : QLatin1StringView("done");
}

std::size_t hashValue(const TextPart& part)
{
    Hasher hasher;
    hasher.add(std::string_view("text"));
    hasher.add(part.text);
    hasher.add(part.state);
    hasher.add(part.providerMetadata);
    return hasher.result();
}

} // namespace vx
