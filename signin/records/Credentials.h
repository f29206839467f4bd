#pragma once

#include "core/json/Json.h"
#include "core/runtime/Clock.h"

#include <QString>

#include <optional>

namespace vx::json {
class Decoder;
}

namespace vx {

// The record of one sign-in or renewal: the tokens the identity provider issued and the
// instant the access token stops being valid. Immutable.
class Credentials {
public:
    Credentials(QString accessToken, QString tokenType, QString idToken, std::optional<QString> refreshToken,
                TimePoint expiresIn, std::optional<QString> scope = std::nullopt,
                std::optional<QString> recoveryCode = std::nullopt);

    const QString& accessToken() const { return accessToken_; }
    const QString& tokenType() const { return tokenType_; }
    // The expiry instant (an absolute time, despite the name).
    TimePoint expiresIn() const { return expiresIn_; }
    const std::optional<QString>& refreshToken() const { return refreshToken_; }
    const QString& idToken() const { return idToken_; }
    const std::optional<QString>& scope() const { return scope_; }
    const std::optional<QString>& recoveryCode() const { return recoveryCode_; }

    // A copy with the given tokens in place of these (kept where not given) and no recovery code.
    Credentials replacingTokens(const std::optional<QString>& idToken = std::nullopt,
                                const std::optional<QString>& refreshToken = std::nullopt) const;

    // Reads the JSON form ("access_token", "token_type", "expires_in", "refresh_token",
    // "id_token", "scope", "recovery_code"). "expires_in" is a lifetime from `now` (a number,
    // or text holding one); anything else makes a record that expires at `now`. A token field
    // of another kind than text throws json::DecodingError.
    static Credentials decode(const json::Decoder& decoder, TimePoint now);
    // The JSON form; "expires_in" as the instant in seconds since 1970, absent optionals left out.
    Json toJson() const;

    // The record with every token shown as "<REDACTED>".
    QString description() const;

    friend bool operator==(const Credentials&, const Credentials&) = default;

private:
    QString accessToken_;
    QString tokenType_;
    TimePoint expiresIn_;
    std::optional<QString> refreshToken_;
    QString idToken_;
    std::optional<QString> scope_;
    std::optional<QString> recoveryCode_;
};

} // namespace vx
