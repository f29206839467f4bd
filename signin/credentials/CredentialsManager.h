#pragma once

#include "core/json/Json.h"
#include "core/runtime/Timer.h"
#include "signin/credentials/CredentialsStorage.h"
#include "signin/errors/CredentialsManagerError.h"
#include "signin/records/Credentials.h"
#include "signin/records/ExchangedCredentials.h"
#include "signin/records/UserInfo.h"
#include "signin/requests/Authentication.h"

#include <QCoroTask>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

namespace vx {

class SerialQueue;

// What credentials() awaits before handing out credentials, when a manager has one: the
// biometric gate (enableBiometrics in signin/credentials/Biometrics.h, outside the
// application's library). It throws the reason it refuses.
class CredentialsGate {
public:
    virtual ~CredentialsGate() = default;
    virtual QCoro::Task<void> pass() const = 0;
};

// Keeps one set of Credentials in a storage under a key and hands out credentials whose
// remaining lifetime covers a requested number of seconds (minTTL), renewing them with the
// refresh token when they do not (or when another scope is asked for).
//
// A value: copies share the serial queue "com.pelorin.credentialsmanager.serial" through
// which every credentials request, renewal and exchange passes. One of them runs at a time,
// waits included, so concurrent callers of an expired set share one renewal: the first
// renews and stores, the next finds the stored set valid. Callers resume on their own
// executor; the work and its keyring calls run on the queue's thread.
//
// Every failure is a CredentialsManagerError.
class CredentialsManager {
public:
    using Headers = QMap<QString, QString>;
    static constexpr char queueName[] = "com.pelorin.credentialsmanager.serial";

    // Times are read from `clock` (the system clock unless tests give another).
    CredentialsManager(std::shared_ptr<const Authentication> authentication,
                       QString storeKey = QStringLiteral("credentials"), std::shared_ptr<CredentialsStorage> storage = {},
                       const Scheduler& clock = systemScheduler());

    const std::shared_ptr<CredentialsStorage>& storage() const { return storage_; }
    const QString& storeKey() const { return storeKey_; }
    const std::shared_ptr<const Authentication>& authentication() const { return authentication_; }
    QString dispatchQueueName() const;
    const std::shared_ptr<const CredentialsGate>& gate() const { return gate_; }

    // Synchronous, on the caller's thread, outside the queue.
    bool store(const Credentials& credentials) const;
    std::optional<Credentials> retrieveCredentials() const;
    bool clear() const;
    // A stored set whose expiry is neither past nor within minTTL seconds (scope and refresh
    // token are not looked at).
    bool hasValid(int minTTL = 0) const;
    // A stored set with a refresh token (an empty one counts).
    bool canRenew() const;

    // The stored set when it stays valid for minTTL seconds and its scope does not differ
    // from `scope`; otherwise renewed with the refresh token, stored and handed out.
    QCoro::Task<Credentials> credentials(std::optional<QString> scope = std::nullopt, int minTTL = 0,
                                         Json parameters = Json::object(), Headers headers = {}) const;
    // Renews unconditionally (minTTL 0, no scope, no biometric gate).
    QCoro::Task<Credentials> renew(Json parameters = Json::object(), Headers headers = {}) const;

    // Revokes the stored refresh token at the provider and removes the entry; succeeds at
    // once when there is nothing to revoke. Does not use the queue.
    QCoro::Task<void> revoke(Headers headers = {}) const;
    // Cached API credentials for the audience (stored under the audience itself), or freshly
    // exchanged for the refresh token.
    QCoro::Task<ApiCredentials> apiCredentials(QString audience, std::optional<QString> scope = std::nullopt, int minTTL = 0,
                                               Json parameters = Json::object(), Headers headers = {}) const;
    bool clear(const QString& audience) const;
    // Exchanges the refresh token for single-sign-on credentials and stores the new tokens.
    QCoro::Task<SsoCredentials> ssoCredentials(Json parameters = Json::object(), Headers headers = {}) const;
    // The profile in the stored ID token, or nothing.
    std::optional<UserInfo> user() const;

    // Puts `gate` in front of credentials() for this value (and copies made later); a
    // refusal fails the request with biometricsFailed and the gate's error as its cause.
    void setGate(std::shared_ptr<const CredentialsGate> gate);

    // Runs `work` (synchronous storage calls, say) on the queue, after the requests and
    // renewals submitted before it and before those submitted later; the caller resumes on
    // its own executor, and an exception thrown by `work` reaches it.
    QCoro::Task<void> runExclusively(std::function<void()> work) const;

    // Whether two scopes differ: never when either is absent; otherwise as lower-cased,
    // space-separated, sorted word lists.
    static bool scopeDiffers(const std::optional<QString>& stored, const std::optional<QString>& requested);

private:
    struct Shared;

    static QCoro::Task<Credentials> gatedCredentials(CredentialsManager self, std::optional<QString> scope, int minTTL,
                                                     Json parameters, Headers headers);
    static QCoro::Task<Credentials> queueRetrieval(CredentialsManager self, bool forceRenewal, int minTTL,
                                                   std::optional<QString> scope, Json parameters, Headers headers);
    static QCoro::Task<void> revokeStored(CredentialsManager self, Headers headers);
    static QCoro::Task<ApiCredentials> queueApiExchange(CredentialsManager self, QString audience,
                                                        std::optional<QString> scope, int minTTL, Json parameters,
                                                        Headers headers);
    static QCoro::Task<SsoCredentials> queueSsoExchange(CredentialsManager self, Json parameters, Headers headers);
    static QCoro::Task<void> queueWork(CredentialsManager self, std::function<void()> work);

    // The work on the queue.
    QCoro::Task<Credentials> loadOrRenewCredentials(bool forceRenewal, int minTTL, const std::optional<QString>& scope,
                                                    const Json& parameters, const Headers& headers) const;
    QCoro::Task<ApiCredentials> loadOrExchangeApiCredentials(const QString& audience, const std::optional<QString>& scope,
                                                             int minTTL, const Json& parameters,
                                                             const Headers& headers) const;
    QCoro::Task<SsoCredentials> exchangeSsoCredentials(const Json& parameters, const Headers& headers) const;

    std::optional<ApiCredentials> readApiCredentials(const QString& audience) const;
    // Whole seconds from now until `expiry`, truncated toward zero.
    int lifetimeUntil(TimePoint expiry) const;
    bool expiresWithin(TimePoint expiry, int minTTL) const;
    // Throws largeMinTTL when `expiry` falls within `minTTL` seconds from now.
    void requireLifetime(TimePoint expiry, int minTTL) const;

    std::shared_ptr<CredentialsStorage> storage_;
    QString storeKey_;
    std::shared_ptr<const Authentication> authentication_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<const CredentialsGate> gate_;
    const Scheduler* clock_;
};

} // namespace vx
