#include "signin/myaccount/EnrollmentChallenges.h"

#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"
#include "signin/records/Passkeys.h"

namespace vx {
namespace {

// The header must be there before any body key is read; its last segment.
QString locationSegment(const std::optional<QString>& locationHeader)
{
    if (!locationHeader)
        throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {},
                                  QStringLiteral("Missing authentication method identifier in header 'Location'"));
    return locationHeader->split(QLatin1Char('/')).last();
}

} // namespace

EmailEnrollmentChallenge EmailEnrollmentChallenge::decode(const json::Decoder& decoder,
                                                          const std::optional<QString>& locationHeader)
{
    locationSegment(locationHeader);
    const json::ObjectDecoder object = decoder.object();
    EmailEnrollmentChallenge challenge;
    challenge.authenticationId = object.required<QString>("id");
    challenge.authenticationSession = object.required<QString>("auth_session");
    return challenge;
}

TotpEnrollmentChallenge TotpEnrollmentChallenge::decode(const json::Decoder& decoder,
                                                        const std::optional<QString>& locationHeader)
{
    locationSegment(locationHeader);
    const json::ObjectDecoder object = decoder.object();
    TotpEnrollmentChallenge challenge;
    challenge.authenticationId = object.required<QString>("id");
    challenge.authenticationSession = object.required<QString>("auth_session");
    challenge.authenticatorQrCodeUri = object.required<QString>("barcode_uri");
    challenge.authenticatorManualInputCode = object.optional<QString>("manual_input_code");
    return challenge;
}

RecoveryCodeEnrollmentChallenge RecoveryCodeEnrollmentChallenge::decode(const json::Decoder& decoder,
                                                                        const std::optional<QString>& locationHeader)
{
    locationSegment(locationHeader);
    const json::ObjectDecoder object = decoder.object();
    RecoveryCodeEnrollmentChallenge challenge;
    challenge.authenticationId = object.required<QString>("id");
    challenge.authenticationSession = object.required<QString>("auth_session");
    challenge.recoveryCode = object.required<QString>("recovery_code");
    return challenge;
}

PasskeyEnrollmentChallenge PasskeyEnrollmentChallenge::decode(const json::Decoder& decoder,
                                                              const std::optional<QString>& locationHeader)
{
    PasskeyEnrollmentChallenge challenge;
    challenge.authenticationMethodId = locationSegment(locationHeader);
    const json::ObjectDecoder object = decoder.object();
    const auto options = object.required<PublicKeyCredentialCreationOptions>("authn_params_public_key");
    challenge.authenticationSession = object.required<QString>("auth_session");
    challenge.relyingPartyId = options.relyingParty.id;
    challenge.userId = options.user.id;
    challenge.userName = options.user.name;
    challenge.challengeData = options.challengeData;
    return challenge;
}

std::optional<PreferredAuthenticationMethod> preferredAuthenticationMethod(const QString& text)
{
    if (text == QLatin1String("sms"))
        return PreferredAuthenticationMethod::sms;
    if (text == QLatin1String("voice"))
        return PreferredAuthenticationMethod::voice;
    return std::nullopt;
}

QString rawText(PreferredAuthenticationMethod method)
{
    return method == PreferredAuthenticationMethod::sms ? QStringLiteral("sms") : QStringLiteral("voice");
}

} // namespace vx
