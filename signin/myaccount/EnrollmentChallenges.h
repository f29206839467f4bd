#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx::json {
class Decoder;
}

namespace vx {

// The answers that start an enrollment: the pending method, the session the confirmation
// returns, and what the user needs next. Each reads the answer's "Location" header first
// (without it: a dataCorrupted json::DecodingError, "Missing authentication method
// identifier in header 'Location'"), then its body keys in the order given.

// "id", "auth_session".
struct EmailEnrollmentChallenge {
    QString authenticationId;
    QString authenticationSession;

    static EmailEnrollmentChallenge decode(const json::Decoder& decoder, const std::optional<QString>& locationHeader);
};
using PhoneEnrollmentChallenge = EmailEnrollmentChallenge;

// "id", "auth_session", "barcode_uri", "manual_input_code" (optional).
struct TotpEnrollmentChallenge {
    QString authenticationId;
    QString authenticationSession;
    QString authenticatorQrCodeUri;
    std::optional<QString> authenticatorManualInputCode;

    static TotpEnrollmentChallenge decode(const json::Decoder& decoder, const std::optional<QString>& locationHeader);
};
using PushEnrollmentChallenge = TotpEnrollmentChallenge;

// "id", "auth_session", "recovery_code".
struct RecoveryCodeEnrollmentChallenge {
    QString authenticationId;
    QString authenticationSession;
    QString recoveryCode;

    static RecoveryCodeEnrollmentChallenge decode(const json::Decoder& decoder,
                                                  const std::optional<QString>& locationHeader);
};

// The method's id is the header's last "/" segment, as sent; then "authn_params_public_key"
// (the passkey creation options) and "auth_session".
struct PasskeyEnrollmentChallenge {
    QString authenticationMethodId;
    QString authenticationSession;
    QString relyingPartyId;
    QByteArray userId;
    QString userName;
    QByteArray challengeData;

    static PasskeyEnrollmentChallenge decode(const json::Decoder& decoder, const std::optional<QString>& locationHeader);
};

// How a phone enrollment's codes reach the user.
enum class PreferredAuthenticationMethod { sms, voice };
// Exact text only: "sms", "voice".
std::optional<PreferredAuthenticationMethod> preferredAuthenticationMethod(const QString& text);
QString rawText(PreferredAuthenticationMethod method);

} // namespace vx
