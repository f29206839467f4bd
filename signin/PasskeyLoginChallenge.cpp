#include "signin/PasskeyLoginChallenge.h"

#include "signin/JsonFields.h"
#include "signin/PublicKeyCredentialRequestOptions.h"

namespace vx {

PasskeyLoginChallenge PasskeyLoginChallenge::fromJson(const Json& object)
{
    json_fields::object(object);
    const auto options = PublicKeyCredentialRequestOptions::fromJson(json_fields::requiredObject(object, "authn_params_public_key"));
    return PasskeyLoginChallenge{json_fields::requiredText(object, "auth_session"), options.relyingPartyId,
                                 options.challengeData};
}

} // namespace vx
