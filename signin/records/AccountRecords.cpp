#include "signin/records/AccountRecords.h"

#include "signin/JsonFields.h"

namespace vx {

Challenge Challenge::fromJson(const Json& object)
{
    json_fields::object(object);
    Challenge challenge;
    challenge.challengeType = json_fields::requiredText(object, "challenge_type");
    challenge.oobCode = json_fields::optionalText(object, "oob_code");
    challenge.bindingMethod = json_fields::optionalText(object, "binding_method");
    return challenge;
}

Json Challenge::toJson() const
{
    Json json = Json::object();
    json["challenge_type"] = challengeType.toStdString();
    json_fields::putOptionalText(json, "oob_code", oobCode);
    json_fields::putOptionalText(json, "binding_method", bindingMethod);
    return json;
}

QString rawValue(PasswordlessType type)
{
    switch (type) {
    case PasswordlessType::code: return QStringLiteral("code");
    case PasswordlessType::webLink: return QStringLiteral("link");
    case PasswordlessType::iOSLink: return QStringLiteral("link_ios");
    case PasswordlessType::androidLink: return QStringLiteral("link_android");
    }
    return {};
}

std::optional<PasswordlessType> passwordlessTypeFromRawValue(const QString& text)
{
    for (auto type : {PasswordlessType::code, PasswordlessType::webLink, PasswordlessType::iOSLink,
                      PasswordlessType::androidLink}) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

} // namespace vx
