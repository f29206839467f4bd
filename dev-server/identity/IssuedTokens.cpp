#include "dev-server/identity/IssuedTokens.h"

#include "core/crypto/Sha256.h"

namespace vx::devserver {
namespace {

QString digestOf(const QString& token)
{
    return QString::fromLatin1(sha256Digest(token.toUtf8()).toHex());
}

nlohmann::json grantsJson(const QHash<QString, IssuedTokens::Grant>& grants, const QDateTime& now)
{
    nlohmann::json list = nlohmann::json::array();
    for (auto it = grants.cbegin(); it != grants.cend(); ++it) {
        if (!(now < it->expiry))
            continue;
        list.push_back({{"digest", it.key().toStdString()},
                        {"session", it->sessionId.toStdString()},
                        {"expiry", it->expiry.toUTC().toString(Qt::ISODateWithMs).toStdString()}});
    }
    return list;
}

void restoreGrants(QHash<QString, IssuedTokens::Grant>& grants, const nlohmann::json& list)
{
    if (!list.is_array())
        return;
    for (const auto& entry : list) {
        if (!entry.is_object() || !entry.value("digest", nlohmann::json()).is_string()
            || !entry.value("session", nlohmann::json()).is_string() || !entry.value("expiry", nlohmann::json()).is_string())
            continue;
        const QDateTime expiry =
            QDateTime::fromString(QString::fromStdString(entry["expiry"].get<std::string>()), Qt::ISODateWithMs);
        if (!expiry.isValid())
            continue;
        grants.insert(QString::fromStdString(entry["digest"].get<std::string>()),
                      {QString::fromStdString(entry["session"].get<std::string>()), expiry});
    }
}

} // namespace

void IssuedTokens::addAccessToken(const QString& token, const QString& sessionId, const QDateTime& expiry)
{
    {
        std::lock_guard lock(mutex_);
        access_.insert(digestOf(token), {sessionId, expiry});
    }
    changed();
}

bool IssuedTokens::acceptsAccessToken(const QString& token, const QDateTime& now) const
{
    std::lock_guard lock(mutex_);
    const auto found = access_.constFind(digestOf(token));
    return found != access_.constEnd() && now < found->expiry;
}

std::optional<IssuedTokens::Grant> IssuedTokens::accessGrant(const QString& token) const
{
    std::lock_guard lock(mutex_);
    const auto found = access_.constFind(digestOf(token));
    if (found == access_.constEnd())
        return std::nullopt;
    return *found;
}

void IssuedTokens::addRefreshToken(const QString& token, const QString& sessionId, const QDateTime& expiry)
{
    {
        std::lock_guard lock(mutex_);
        refresh_.insert(digestOf(token), {sessionId, expiry});
    }
    changed();
}

std::optional<QString> IssuedTokens::redeemRefreshToken(const QString& token, const QDateTime& now)
{
    std::optional<Grant> grant;
    {
        std::lock_guard lock(mutex_);
        const auto found = refresh_.find(digestOf(token));
        if (found == refresh_.end())
            return std::nullopt;
        grant = *found;
        refresh_.erase(found);
    }
    changed();
    if (!(now < grant->expiry))
        return std::nullopt;
    return grant->sessionId;
}

void IssuedTokens::endSession(const QString& sessionId)
{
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
    changed();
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

nlohmann::json IssuedTokens::toJson(const QDateTime& now) const
{
    std::lock_guard lock(mutex_);
    return {{"access", grantsJson(access_, now)}, {"refresh", grantsJson(refresh_, now)}};
}

void IssuedTokens::restore(const nlohmann::json& state)
{
    if (!state.is_object())
        return;
    std::lock_guard lock(mutex_);
    restoreGrants(access_, state.value("access", nlohmann::json()));
    restoreGrants(refresh_, state.value("refresh", nlohmann::json()));
}

void IssuedTokens::changed() const
{
    if (onChange_)
        onChange_();
}

} // namespace vx::devserver
