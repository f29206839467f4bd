#pragma once

#include "core/json/Json.h"
#include "core/runtime/Clock.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

// A decoded JSON Web Token: its header and claims (JSON objects), its signature part and
// the whole text. Decoding checks the form only, never the signature or the claims.
class Jwt {
public:
    // Nothing unless the text has exactly three dot-separated parts whose first two are
    // base64url JSON objects (decoded strictly, see decodeJwtPart).
    static std::optional<Jwt> decode(const QString& text);

    const Json& header() const { return header_; }
    const Json& claims() const { return claims_; }
    const QString& signature() const { return signature_; }
    const QString& string() const { return string_; }

    // A claim that is text.
    std::optional<QString> stringClaim(const std::string& name) const;
    // A claim that is a finite number, or text that is wholly a decimal number (true and false,
    // "inf", "NaN" and hexadecimal text are not).
    std::optional<double> numberClaim(const std::string& name) const;
    // A number claim as seconds since 1970.
    std::optional<TimePoint> dateClaim(const std::string& name) const;
    // An array of texts, or a single text as a list of one.
    std::optional<QStringList> arrayClaim(const std::string& name) const;

    // The claims the application reads of the access token; each is taken only when it is
    // text. "sub" and "sid" are always issued, yet a token without them must not stop the
    // application, so they too answer nothing when absent.
    std::optional<QString> optionalStringClaim(const std::string& name) const { return stringClaim(name); }
    std::optional<QString> requiredStringClaim(const std::string& name) const { return stringClaim(name); }
    std::optional<QString> sub() const { return requiredStringClaim("sub"); }
    std::optional<QString> sid() const { return requiredStringClaim("sid"); }
    std::optional<QString> orgId() const { return optionalStringClaim("org_id"); }
    std::optional<QString> orgDisplayName() const { return optionalStringClaim("org_display_name"); }
    std::optional<QString> userDisplayName() const { return optionalStringClaim("user_display_name"); }

    // The header entry when it is text ("alg", "kid").
    std::optional<QString> headerText(const std::string& name) const;

private:
    Jwt(Json header, Json claims, QString signature, QString string);

    Json header_;
    Json claims_;
    QString signature_;
    QString string_;
};

// One part of a token: base64url in its one canonical spelling: no padding, no "+" or "/", no
// stray bits in the last character. Nothing otherwise, so a token has a single text.
std::optional<QByteArray> decodeJwtPart(const QString& part);

} // namespace vx
