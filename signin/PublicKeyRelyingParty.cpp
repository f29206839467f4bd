#include "signin/PublicKeyRelyingParty.h"

#include "signin/JsonFields.h"

namespace vx {

PublicKeyRelyingParty PublicKeyRelyingParty::fromJson(const Json& object)
{
    json_fields::object(object, QStringLiteral("rp"));
    return PublicKeyRelyingParty{json_fields::requiredText(object, "id")};
}

} // namespace vx
