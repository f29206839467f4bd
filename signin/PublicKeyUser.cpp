#include "signin/PublicKeyUser.h"

#include "signin/DecodingError.h"
#include "signin/JsonFields.h"

namespace vx {

PublicKeyUser PublicKeyUser::fromJson(const Json& object)
{
    json_fields::object(object, QStringLiteral("user"));
    const QString idText = json_fields::requiredText(object, "id");
    auto id = QByteArray::fromBase64Encoding(idText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!id)
        throw DecodingError::dataCorrupted(QStringLiteral("id"), QStringLiteral("Encountered Data is not valid Base64."));
    return PublicKeyUser{*id, json_fields::requiredText(object, "name")};
}

} // namespace vx
