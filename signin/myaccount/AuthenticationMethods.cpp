#include "signin/myaccount/AuthenticationMethods.h"

#include "core/json/JsonCoding.h"

namespace vx {

Factor Factor::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    Factor factor;
    factor.type = object.required<QString>("type");
    factor.usage = object.optional<QStringList>("usage");
    return factor;
}

Factors Factors::decode(const json::Decoder& decoder)
{
    return Factors{decoder.object().required<QList<Factor>>("factors")};
}

AuthenticationMethod AuthenticationMethod::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    AuthenticationMethod method;
    method.type = object.optional<QString>("type");
    method.identityUserId = object.optional<QString>("identity_user_id");
    method.lastPasswordReset = object.optional<QString>("last_password_reset");
    method.id = object.required<QString>("id");
    method.createdAt = object.required<QString>("created_at");
    method.usage = object.required<QStringList>("usage");
    method.credentialBackedUp = object.optional<bool>("credential_backed_up");
    method.credentialDeviceType = object.optional<QString>("credential_device_type");
    method.keyId = object.optional<QString>("key_id");
    method.userAgent = object.optional<QString>("user_agent");
    method.userHandle = object.optional<QString>("user_handle");
    method.publicKey = object.optional<QString>("public_key");
    method.transports = object.optional<QStringList>("transports");
    method.confirmed = object.optional<bool>("confirmed");
    method.name = object.optional<QString>("name");
    method.preferredAuthenticationMethod = object.optional<QString>("preferred_authentication_method");
    method.phoneNumber = object.optional<QString>("phone_number");
    return method;
}

AuthenticationMethods AuthenticationMethods::decode(const json::Decoder& decoder)
{
    return AuthenticationMethods{decoder.object().required<QList<AuthenticationMethod>>("authentication_methods")};
}

} // namespace vx
