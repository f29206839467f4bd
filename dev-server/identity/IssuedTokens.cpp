#include "dev-server/identity/IssuedTokens.h"

namespace vx::devserver {

void IssuedTokens::addAccessToken(const QString& token, const QString& sessionId, const QDateTime& expiry)
{
    std::lock_guard lock(mutex_);
    access_.insert(token, {sessionId, expiry});
}

bool IssuedTokens::acceptsAccessToken(const QString& token, const QDateTime& now) const
{
    std::lock_guard lock(mutex_);
    const auto found = access_.constFind(token);
    return found != access_.constEnd() && now < found->expiry;
}

std::optional<IssuedTokens::Grant> IssuedTokens::accessGrant(const QString& token) const
{
    std::lock_guard lock(mutex_);
    const auto found = access_.constFind(token);
    if (found == access_.constEnd())
        return std::nullopt;
    return *found;
}

void IssuedTokens::addRefreshToken(const QString& token, const QString& sessionId, const QDateTime& expiry)
{
    std::lock_guard lock(mutex_);
    refresh_.insert(token, {sessionId, expiry});
}

std::optional<QString> IssuedTokens::redeemRefreshToken(const QString& token, const QDateTime& now)
{
    std::lock_guard lock(mutex_);
    const auto found = refresh_.find(token);
    if (found == refresh_.end())
        return std::nullopt;
    const Grant grant = *found;
    refresh_.erase(found);
    if (!(now < grant.expiry))
        return std::nullopt;
    return grant.sessionId;
}

void IssuedTokens::endSession(const QString& sessionId)
{
    std::lock_guard lock(mutex_);
    for (auto* tokens : {&access_, &refresh_}) {
        for (auto it = tokens->begin(); it != tokens->end();) {
            if (it->sessionId == sessionId)
                it = tokens->erase(it);
            else
                ++it;
        }
    }
}

bool IssuedTokens::hasSession(const QString& sessionId) const
{
    std::lock_guard lock(mutex_);
    for (const auto* tokens : {&access_, &refresh_}) {
        for (const Grant& grant : *tokens) {
            if (grant.sessionId == sessionId)
                return true;
        }
    }
    return false;
}

} // namespace vx::devserver
