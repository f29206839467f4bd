#include "signin/records/AccountRecords.h"

#include "core/json/JsonCoding.h"

namespace vx {

Challenge Challenge::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    Challenge challenge;
    challenge.challengeType = object.required<QString>("challenge_type");
    challenge.oobCode = object.optional<QString>("oob_code");
    challenge.bindingMethod = object.optional<QString>("binding_method");
    return challenge;
}

Json Challenge::toJson() const
{
    Json json = Json::object();
    json::encodeMember(json, "challenge_type", challengeType);
    json::encodeMember(json, "oob_code", oobCode);
    json::encodeMember(json, "binding_method", bindingMethod);
    return json;
}

QString rawValue(PasswordlessType type)
{
    switch (type) {
    case PasswordlessType::code:
        return QStringLiteral("code");
    case PasswordlessType::webLink:
        return QStringLiteral("link");
    case PasswordlessType::iOSLink:
        return QStringLiteral("link_ios");
    case PasswordlessType::androidLink:
        return QStringLiteral("link_android");
    }
    return {};
}

std::optional<PasswordlessType> passwordlessTypeFromRawValue(const QString& text)
{
    for (auto type :
         {PasswordlessType::code, PasswordlessType::webLink, PasswordlessType::iOSLink, PasswordlessType::androidLink}) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

} // namespace vx
