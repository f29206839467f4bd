#include "chat-protocol/message/Parts.h"

namespace vx {

namespace {

template <typename Enum, std::size_t N>
std::optional<Enum> fromRawValue(QStringView raw, const Enum (&cases)[N])
{
    for (const Enum value : cases) {
        if (raw == rawValue(value))
            return value;
    }
    return std::nullopt;
}

} // namespace

QLatin1StringView rawValue(ChatMessageRole role) noexcept
{
    switch (role) {
    case ChatMessageRole::system:
        return QLatin1StringView("system");
    case ChatMessageRole::user:
        return QLatin1StringView("user");
    case ChatMessageRole::assistant:
        return QLatin1StringView("assistant");
    }
    return {};
}

std::optional<ChatMessageRole> chatMessageRoleFromRawValue(QStringView raw) noexcept
{
    static constexpr ChatMessageRole cases[] = {ChatMessageRole::system, ChatMessageRole::user, ChatMessageRole::assistant};
    return fromRawValue(raw, cases);
}

QLatin1StringView rawValue(ToolState state) noexcept
{
    switch (state) {
    case ToolState::inputStreaming:
        return QLatin1StringView("input-streaming");
    case ToolState::inputAvailable:
        return QLatin1StringView("input-available");
    case ToolState::outputAvailable:
        return QLatin1StringView("output-available");
    case ToolState::outputError:
        return QLatin1StringView("output-error");
    }
    return {};
}

std::optional<ToolState> toolStateFromRawValue(QStringView raw) noexcept
{
    static constexpr ToolState cases[] = {ToolState::inputStreaming, ToolState::inputAvailable, ToolState::outputAvailable,
                                          ToolState::outputError};
    return fromRawValue(raw, cases);
}

QLatin1StringView rawValue(StreamedTextState state) noexcept
{
    return state == StreamedTextState::streaming ? QLatin1StringView("streaming") : QLatin1StringView("done");
}

std::optional<StreamedTextState> streamedTextStateFromRawValue(QStringView raw) noexcept
{
    static constexpr StreamedTextState cases[] = {StreamedTextState::streaming, StreamedTextState::done};
    return fromRawValue(raw, cases);
}

SourceURLPart SourceURLPart::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    auto sourceId = object.required<QString>("sourceId");
    auto url = object.required<QString>("url");
    auto title = object.optional<QString>("title");
    auto providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
    return SourceURLPart(std::move(sourceId), std::move(url), std::move(title), std::move(providerMetadata));
}

Json SourceURLPart::encode() const
{
    return json::ObjectWriter()
        .add("type", type)
        .add("sourceId", sourceId)
        .add("url", url)
        .addIfPresent("title", title)
        .addIfPresent("providerMetadata", providerMetadata)
        .take();
}

SourceDocumentPart SourceDocumentPart::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    auto sourceId = object.required<QString>("sourceId");
    auto mediaType = object.required<QString>("mediaType");
    auto title = object.required<QString>("title");
    auto filename = object.optional<QString>("filename");
    auto providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
    return SourceDocumentPart(std::move(sourceId), std::move(mediaType), std::move(title), std::move(filename),
                              std::move(providerMetadata));
}

Json SourceDocumentPart::encode() const
{
    return json::ObjectWriter()
        .add("type", type)
        .add("sourceId", sourceId)
        .add("mediaType", mediaType)
        .add("title", title)
        .addIfPresent("filename", filename)
        .addIfPresent("providerMetadata", providerMetadata)
        .take();
}

FilePart FilePart::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    auto mediaType = object.required<QString>("mediaType");
    auto filename = object.optional<QString>("filename");
    auto url = object.required<QString>("url");
    auto providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
    return FilePart(std::move(mediaType), std::move(filename), std::move(url), std::move(providerMetadata));
}

Json FilePart::encode() const
{
    return json::ObjectWriter()
        .add("type", type)
        .add("mediaType", mediaType)
        .addIfPresent("filename", filename)
        .add("url", url)
        .addIfPresent("providerMetadata", providerMetadata)
        .take();
}

Json StepStartPart::encode() const
{
    return json::ObjectWriter().add("type", type).take();
}

InvalidPart InvalidPart::decode(const json::Decoder& decoder)
{
    return InvalidPart(decoder.object().required<QString>("decodingError"));
}

Json InvalidPart::encode() const
{
    return json::ObjectWriter().add("decodingError", decodingError).take();
}

std::size_t hashValue(const SourceURLPart& part)
{
    Hasher hasher;
    hasher.combine(std::string_view("source-url"));
    hasher.combine(part.sourceId);
    hasher.combine(part.url);
    hasher.combine(part.title);
    hasher.combine(part.providerMetadata);
    return hasher.finalize();
}

std::size_t hashValue(const SourceDocumentPart& part)
{
    Hasher hasher;
    hasher.combine(std::string_view("source-document"));
    hasher.combine(part.sourceId);
    hasher.combine(part.mediaType);
    hasher.combine(part.title);
    hasher.combine(part.filename);
    hasher.combine(part.providerMetadata);
    return hasher.finalize();
}

std::size_t hashValue(const FilePart& part)
{
    Hasher hasher;
    hasher.combine(std::string_view("file"));
    hasher.combine(part.mediaType);
    hasher.combine(part.filename);
    hasher.combine(part.url);
    hasher.combine(part.providerMetadata);
    return hasher.finalize();
}

std::size_t hashValue(const StepStartPart&)
{
    return hashValue(std::string_view("step-start"));
}

std::size_t hashValue(const InvalidPart& part)
{
    return hashValue(part.decodingError);
}

} // namespace vx
