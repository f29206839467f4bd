#include "signin/myaccount/PasskeyMethods.h"

#include "core/crypto/Base64Url.h"
#include "core/json/JsonCoding.h"

#include <QDateTime>
#include <QRegularExpression>

namespace vx {
namespace {

std::optional<TimePoint> parseFractionalInternetDate(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d+(?:Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return TimePoint(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

// Standard base64 exactly as received: its own alphabet, padded to a multiple of four.
std::optional<QByteArray> decodeStrictBase64(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

std::optional<PasskeyDeviceType> passkeyDeviceType(const QString& text)
{
    if (text == QLatin1String("single_device"))
        return PasskeyDeviceType::singleDevice;
    if (text == QLatin1String("multi_device"))
        return PasskeyDeviceType::multiDevice;
    return std::nullopt;
}

PasskeyCredential PasskeyCredential::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    PasskeyCredential credential;
    const auto handle = decodeBase64URLSafe(object.required<QString>("user_handle"));
    if (!handle)
        object.dataCorrupted("user_handle", QStringLiteral("Format of user_handle is not recognized."));
    credential.userHandle = *handle;
    const auto key = decodeStrictBase64(object.required<QString>("public_key"));
    if (!key)
        object.dataCorrupted("public_key", QStringLiteral("Format of public_key is not recognized."));
    credential.publicKey = *key;
    credential.id = object.required<QString>("key_id");
    const QString deviceText = object.required<QString>("credential_device_type");
    const auto deviceType = passkeyDeviceType(deviceText);
    if (!deviceType)
        object.dataCorrupted("credential_device_type",
                             QStringLiteral("Unknown credential device type \"%1\".").arg(deviceText));
    credential.deviceType = *deviceType;
    credential.isBackedUp = object.required<bool>("credential_backed_up");
    return credential;
}

PasskeyAuthenticationMethod PasskeyAuthenticationMethod::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    PasskeyAuthenticationMethod method;
    const auto createdAt = parseFractionalInternetDate(object.required<QString>("created_at"));
    if (!createdAt)
        object.dataCorrupted("created_at", QStringLiteral("Format of created_at is not recognized."));
    method.createdAt = *createdAt;
    method.id = object.required<QString>("id");
    method.type = object.required<QString>("type");
    method.userIdentityId = object.required<QString>("identity_user_id");
    method.userAgent = object.optional<QString>("user_agent");
    method.credential = PasskeyCredential::decode(decoder);
    return method;
}

} // namespace vx
