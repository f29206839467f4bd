#include "signin/credentials/CredentialsManager.h"

#include "core/json/JsonCoding.h"
#include "core/runtime/Scheduler.h"
#include "core/runtime/SerialQueue.h"
#include "signin/credentials/CredentialsArchive.h"
#include "signin/credentials/CredentialsStorage.h"
#include "signin/records/SignInDates.h"
#include "signin/tokens/Jwt.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vx {

struct CredentialsManager::Shared {
    SerialQueue queue{QString::fromLatin1(queueName)};
};

namespace {

using Code = CredentialsManagerError::Code;

QStringList scopeWords(const QString& scope)
{
    QStringList words = scope.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words.sort();
    return words;
}

// A renewal's answer as the set to store: no recovery code, and the refresh token that was
// just used when the answer carries none.
Credentials renewedSet(const Credentials& response, const QString& usedRefreshToken)
{
    return Credentials(response.accessToken(), response.tokenType(), response.idToken(),
                       response.refreshToken() ? response.refreshToken() : usedRefreshToken, response.expiresIn(),
                       response.scope(), std::nullopt);
}

// The request's answer; a failure becomes the manager's error of case `code`, with the failure as
// its cause.
template <typename T, typename E>
QCoro::Task<T> answerOf(Request<T, E> request, Code code)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await request.start();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            throw CredentialsManagerError(code, failure);
    } else {
        std::optional<T> response;
        try {
            response = co_await request.start();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            throw CredentialsManagerError(code, failure);
        co_return std::move(*response);
    }
}

} // namespace

CredentialsManager::CredentialsManager(std::shared_ptr<const Authentication> authentication, QString storeKey,
                                       std::shared_ptr<CredentialsStorage> storage, const Scheduler& clock)
    : storage_(storage ? std::move(storage) : KeychainCredentialsStorage::forApplication())
    , storeKey_(std::move(storeKey))
    , authentication_(std::move(authentication))
    , shared_(std::make_shared<Shared>())
    , clock_(&clock)
{
}

QString CredentialsManager::dispatchQueueName() const
{
    return shared_->queue.name();
}

bool CredentialsManager::store(const Credentials& credentials) const
{
    QByteArray archived;
    try {
        archived = credentials_archive::archive(credentials);
    } catch (const Json::exception&) {
        return false;
    }
    return storage_->writeEntry(archived, storeKey_);
}

std::optional<Credentials> CredentialsManager::retrieveCredentials() const
{
    const auto data = storage_->readEntry(storeKey_);
    if (!data)
        return std::nullopt;
    return credentials_archive::unarchive(*data, clock_->now());
}

bool CredentialsManager::clear() const
{
    return storage_->removeEntry(storeKey_);
}

bool CredentialsManager::hasValid(int minTTL) const
{
    const auto stored = retrieveCredentials();
    return stored && !expiresWithin(stored->expiresIn(), 0) && !expiresWithin(stored->expiresIn(), minTTL);
}

bool CredentialsManager::canRenew() const
{
    const auto stored = retrieveCredentials();
    return stored && stored->refreshToken().has_value();
}

bool CredentialsManager::scopeDiffers(const std::optional<QString>& stored, const std::optional<QString>& requested)
{
    if (!stored || !requested)
        return false;
    return scopeWords(*stored) != scopeWords(*requested);
}

int CredentialsManager::lifetimeUntil(TimePoint expiry) const
{
    const double seconds = signin_dates::secondsSince1970(expiry) - signin_dates::secondsSince1970(clock_->now());
    return int(std::trunc(std::clamp(seconds, -2.0e9, 2.0e9)));
}

bool CredentialsManager::expiresWithin(TimePoint expiry, int minTTL) const
{
    return expiry < signin_dates::adding(clock_->now(), double(minTTL));
}

void CredentialsManager::requireLifetime(TimePoint expiry, int minTTL) const
{
    if (!expiresWithin(expiry, minTTL))
        return;
    const int lifetime = lifetimeUntil(expiry);
    // A set that is already over is handed out anyway when a lifetime was asked for.
    if (!(minTTL >= 1 && lifetime <= 0))
        throw CredentialsManagerError::largeMinTTL(minTTL, lifetime);
}

QCoro::Task<Credentials> CredentialsManager::credentials(std::optional<QString> scope, int minTTL, Json parameters,
                                                         Headers headers) const
{
    return gatedCredentials(*this, std::move(scope), minTTL, std::move(parameters), std::move(headers));
}

QCoro::Task<Credentials> CredentialsManager::renew(Json parameters, Headers headers) const
{
    return queueRetrieval(*this, true, 0, std::nullopt, std::move(parameters), std::move(headers));
}

QCoro::Task<Credentials> CredentialsManager::gatedCredentials(CredentialsManager self, std::optional<QString> scope,
                                                              int minTTL, Json parameters, Headers headers)
{
    if (self.gate_) {
        std::exception_ptr refusal;
        try {
            co_await self.gate_->pass();
        } catch (...) {
            refusal = std::current_exception();
        }
        if (refusal)
            throw CredentialsManagerError(Code::biometricsFailed, refusal);
    }
    co_return co_await queueRetrieval(std::move(self), false, minTTL, std::move(scope), std::move(parameters),
                                      std::move(headers));
}

QCoro::Task<Credentials> CredentialsManager::queueRetrieval(CredentialsManager self, bool forceRenewal, int minTTL,
                                                            std::optional<QString> scope, Json parameters, Headers headers)
{
    // `self` keeps the queue alive until the caller has resumed here.
    co_return co_await self.shared_->queue.run<Credentials>(
        [&] { return self.loadOrRenewCredentials(forceRenewal, minTTL, scope, parameters, headers); });
}

QCoro::Task<Credentials> CredentialsManager::loadOrRenewCredentials(bool forceRenewal, int minTTL,
                                                                    const std::optional<QString>& scope,
                                                                    const Json& parameters, const Headers& headers) const
{
    const auto stored = retrieveCredentials();
    if (!stored)
        throw CredentialsManagerError::noCredentials();
    if (!forceRenewal && !expiresWithin(stored->expiresIn(), 0) && !expiresWithin(stored->expiresIn(), minTTL)
        && !scopeDiffers(stored->scope(), scope))
        co_return *stored;
    if (!stored->refreshToken())
        throw CredentialsManagerError::noRefreshToken();

    const QString refreshToken = *stored->refreshToken();
    auto request = authentication_->renew(refreshToken, std::nullopt, scope).parameters(parameters).headers(headers);
    const Credentials response = co_await answerOf(std::move(request), Code::renewFailed);

    const Credentials renewed = renewedSet(response, refreshToken);
    requireLifetime(renewed.expiresIn(), minTTL);
    if (!store(renewed))
        throw CredentialsManagerError::storeFailed();
    co_return renewed;
}

QCoro::Task<void> CredentialsManager::revoke(Headers headers) const
{
    return revokeStored(*this, std::move(headers));
}

QCoro::Task<void> CredentialsManager::revokeStored(CredentialsManager self, Headers headers)
{
    const auto stored = self.retrieveCredentials();
    if (!stored || !stored->refreshToken()) {
        self.storage_->removeEntry(self.storeKey_);
        co_return;
    }
    auto request = self.authentication_->revoke(*stored->refreshToken()).headers(headers);
    co_await answerOf(std::move(request), Code::revokeFailed);
    self.storage_->removeEntry(self.storeKey_);
}

std::optional<ApiCredentials> CredentialsManager::readApiCredentials(const QString& audience) const
{
    const auto data = storage_->readEntry(audience);
    if (!data)
        return std::nullopt;
    const auto json = json::tryParse(*data);
    if (!json)
        return std::nullopt;
    try {
        return json::decode<ApiCredentials>(*json);
    } catch (const Error&) {
        return std::nullopt;
    }
}

QCoro::Task<ApiCredentials> CredentialsManager::apiCredentials(QString audience, std::optional<QString> scope, int minTTL,
                                                               Json parameters, Headers headers) const
{
    return queueApiExchange(*this, std::move(audience), std::move(scope), minTTL, std::move(parameters), std::move(headers));
}

QCoro::Task<ApiCredentials> CredentialsManager::queueApiExchange(CredentialsManager self, QString audience,
                                                                 std::optional<QString> scope, int minTTL, Json parameters,
                                                                 Headers headers)
{
    co_return co_await self.shared_->queue.run<ApiCredentials>(
        [&] { return self.loadOrExchangeApiCredentials(audience, scope, minTTL, parameters, headers); });
}

QCoro::Task<ApiCredentials> CredentialsManager::loadOrExchangeApiCredentials(const QString& audience,
                                                                             const std::optional<QString>& scope, int minTTL,
                                                                             const Json& parameters,
                                                                             const Headers& headers) const
{
    if (const auto cached = readApiCredentials(audience)) {
        const bool sameScope = !scope || scopeWords(*scope) == scopeWords(cached->scope);
        if (!expiresWithin(cached->expiresIn, 0) && !expiresWithin(cached->expiresIn, minTTL) && sameScope)
            co_return *cached;
    }
    const auto stored = retrieveCredentials();
    if (!stored)
        throw CredentialsManagerError::noCredentials();
    if (!stored->refreshToken())
        throw CredentialsManagerError::noRefreshToken();

    const QString refreshToken = *stored->refreshToken();
    auto request = authentication_->renew(refreshToken, audience, scope).parameters(parameters).headers(headers);
    const Credentials response = co_await answerOf(std::move(request), Code::apiExchangeFailed);

    const Credentials renewed = renewedSet(response, refreshToken);
    const ApiCredentials api{renewed.accessToken(), renewed.tokenType(), renewed.expiresIn(),
                             renewed.scope().value_or(QString())};
    requireLifetime(api.expiresIn, minTTL);
    if (!store(renewed))
        throw CredentialsManagerError::storeFailed();
    QByteArray json;
    try {
        json = QByteArray::fromStdString(api.toJson().dump());
    } catch (const Json::exception&) {
        throw CredentialsManagerError::storeFailed();
    }
    if (!storage_->writeEntry(json, audience))
        throw CredentialsManagerError::storeFailed();
    co_return api;
}

bool CredentialsManager::clear(const QString& audience) const
{
    return storage_->removeEntry(audience);
}

QCoro::Task<SsoCredentials> CredentialsManager::ssoCredentials(Json parameters, Headers headers) const
{
    return queueSsoExchange(*this, std::move(parameters), std::move(headers));
}

QCoro::Task<SsoCredentials> CredentialsManager::queueSsoExchange(CredentialsManager self, Json parameters, Headers headers)
{
    co_return co_await self.shared_->queue.run<SsoCredentials>(
        [&] { return self.exchangeSsoCredentials(parameters, headers); });
}

QCoro::Task<SsoCredentials> CredentialsManager::exchangeSsoCredentials(const Json& parameters, const Headers& headers) const
{
    const auto stored = retrieveCredentials();
    if (!stored)
        throw CredentialsManagerError::noCredentials();
    if (!stored->refreshToken())
        throw CredentialsManagerError::noRefreshToken();

    auto request = authentication_->sessionTransferExchange(*stored->refreshToken()).parameters(parameters).headers(headers);
    const SsoCredentials response = co_await answerOf(std::move(request), Code::ssoExchangeFailed);

    if (!store(stored->replacingTokens(response.idToken, response.refreshToken)))
        throw CredentialsManagerError::storeFailed();
    co_return response;
}

QCoro::Task<void> CredentialsManager::runExclusively(std::function<void()> work) const
{
    return queueWork(*this, std::move(work));
}

QCoro::Task<void> CredentialsManager::queueWork(CredentialsManager self, std::function<void()> work)
{
    co_await self.shared_->queue.run<void>([&]() -> QCoro::Task<void> {
        work();
        co_return;
    });
}

std::optional<UserInfo> CredentialsManager::user() const
{
    const auto stored = retrieveCredentials();
    if (!stored)
        return std::nullopt;
    const auto jwt = Jwt::decode(stored->idToken());
    if (!jwt)
        return std::nullopt;
    return UserInfo::fromClaims(jwt->claims());
}

void CredentialsManager::setGate(std::shared_ptr<const CredentialsGate> gate)
{
    gate_ = std::move(gate);
}

} // namespace vx
