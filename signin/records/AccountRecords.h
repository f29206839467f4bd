#pragma once

#include "core/json/Json.h"

#include <QString>

#include <optional>

namespace vx::json {
class Decoder;
}

namespace vx {

// The identity provider's answer to a multi-factor challenge request.
struct Challenge {
    QString challengeType;                // "challenge_type", required
    std::optional<QString> oobCode;       // "oob_code"
    std::optional<QString> bindingMethod; // "binding_method"

    // Throws json::DecodingError; other members are ignored.
    static Challenge decode(const json::Decoder& decoder);
    // Absent optionals are left out.
    Json toJson() const;

    friend bool operator==(const Challenge&, const Challenge&) = default;
};

// How a passwordless sign-in delivers its code or link; the raw text is the wire value.
enum class PasswordlessType { code, webLink, iOSLink, androidLink };

QString rawValue(PasswordlessType type);
// Exact comparison; any other text gives nothing.
std::optional<PasswordlessType> passwordlessTypeFromRawValue(const QString& text);

// The user that a database sign-up created.
struct DatabaseUser {
    QString email;
    std::optional<QString> username;
    bool verified = false;

    friend bool operator==(const DatabaseUser&, const DatabaseUser&) = default;
};

// A person's name, for the user profile of the platform sign-in.
struct PersonName {
    std::optional<QString> givenName;
    std::optional<QString> familyName;
};

} // namespace vx
