#include "chat/settings/ChatUserSettings.h"

#include "core/json/CodingErrors.h"

namespace vx {

Json ResumeBehavior::toJson() const
{
    Json json = Json::object();
    if (kind == Kind::never) {
        json["never"] = Json::object();
    } else {
        Json payload = Json::object();
        payload["seconds"] = seconds;
        json["during"] = std::move(payload);
    }
    return json;
}

ResumeBehavior ResumeBehavior::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object(decoder);
    const bool hasNever = object.contains("never");
    const bool hasDuring = object.contains("during");
    if (int(hasNever) + int(hasDuring) != 1)
        throw json::DecodingError(json::DecodingError::Kind::typeMismatch, decoder.codingPath(),
                                  QStringLiteral("Invalid number of keys found, expected one."));
    const std::string_view key = hasNever ? "never" : "during";
    const json::Decoder::Link link{decoder.link(), key, 0, false};
    const json::Decoder child(*object.find(key), &link);
    // The value must be an object; the members of "never" are not read.
    const json::ObjectDecoder payload(child);
    if (hasNever)
        return never();
    return during(payload.required<qint64>("seconds"));
}

void ChatUserSettings::setDefaultFloatingChatResumeBehavior(const ResumeBehavior& behavior)
{
    if (behavior == resumeBehavior_)
        return;
    resumeBehavior_ = behavior;
    Q_EMIT defaultFloatingChatResumeBehaviorChanged();
}

} // namespace vx
