#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace vx::devserver {

// What the identity provider has issued and the API accepts: access tokens until they
// expire, refresh tokens until used (they rotate) or their session signs out. Shared by the
// two servers' threads. Tokens are kept as their digests only.
class IssuedTokens {
public:
    struct Grant {
        QString sessionId;
        QDateTime expiry;
    };

    void addAccessToken(const QString& token, const QString& sessionId, const QDateTime& expiry);
    // Whether `token` was issued, has not expired and its session is still signed in.
    bool acceptsAccessToken(const QString& token, const QDateTime& now) const;
    std::optional<Grant> accessGrant(const QString& token) const;

    void addRefreshToken(const QString& token, const QString& sessionId, const QDateTime& expiry);
    // Takes the refresh token (it is good once): its session when it was valid.
    std::optional<QString> redeemRefreshToken(const QString& token, const QDateTime& now);

    // Ends a session: its tokens are refused from now on.
    void endSession(const QString& sessionId);
    // Whether a token of the session is still held (it has not signed out).
    bool hasSession(const QString& sessionId) const;

    // What is held, digests and expiries, for the state folder; and back. Expired grants are
    // left out.
    nlohmann::json toJson(const QDateTime& now) const;
    void restore(const nlohmann::json& state);
    // Called after every change, on the changing thread, outside the lock.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    void changed() const;

    mutable std::mutex mutex_;
    QHash<QString, Grant> access_;  // by digest
    QHash<QString, Grant> refresh_; // by digest
    std::function<void()> onChange_;
};

} // namespace vx::devserver
