#include "signin/PasskeySignupChallenge.h"

#include "signin/JsonFields.h"
#include "signin/PublicKeyCredentialCreationOptions.h"

namespace vx {

PasskeySignupChallenge PasskeySignupChallenge::fromJson(const Json& object)
{
    json_fields::object(object);
    const auto options =
        PublicKeyCredentialCreationOptions::fromJson(json_fields::requiredObject(object, "authn_params_public_key"));
    return PasskeySignupChallenge{json_fields::requiredText(object, "auth_session"), options.relyingParty.id,
                                  options.user.id, options.user.name, options.challengeData};
}

} // namespace vx
