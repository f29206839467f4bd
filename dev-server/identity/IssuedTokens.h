#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace vx::devserver {

// What the identity provider has issued and the API accepts: access tokens until they
// expire, refresh tokens until used (they rotate) or their session signs out. Shared by the
// two servers' threads.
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

private:
    mutable std::mutex mutex_;
    QHash<QString, Grant> access_;
    QHash<QString, Grant> refresh_;
};

} // namespace vx::devserver
