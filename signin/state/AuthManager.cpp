#include "signin/state/AuthManager.h"

#include "core/runtime/Async.h"
#include "core/runtime/Log.h"
#include "platform/http/TransportError.h"
#include "signin/errors/AuthenticationError.h"
#include "signin/errors/SignInError.h"
#include "signin/web/Transactions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>

namespace vx {
namespace {

using Code = CredentialsManagerError::Code;

// A renewal that never reached the identity provider (no HTTP answer: network down, no
// host, time-out) says nothing about the stored sign-in.
bool renewalGotNoAnswer(const CredentialsManagerError& error)
{
    return error.code() == Code::renewFailed
           && failureIs<AuthenticationError>(error.cause(), [](const AuthenticationError& cause) {
                  return cause.statusCode() == 0
                         && failureIs<http::TransportError>(cause.cause(), [](const http::TransportError&) { return true; });
              });
}

bool removesStoredCredentials(const std::exception_ptr& failure)
{
    return !failureIs<CredentialsManagerError>(failure, renewalGotNoAnswer);
}

} // namespace

AuthManager::AuthManager(Clients clients, QObject* parent)
    : QObject(parent)
    , webAuth_(std::move(clients.webAuth))
    , analytics_(std::move(clients.analytics))
    , crashReporting_(std::move(clients.crashReporting))
    , credentialsManager_(std::move(clients.authentication), QString::fromLatin1(storeKey), std::move(clients.storage),
                          *clients.clock)
{
    detach(startUp(), "AuthManager");
}

AuthManager::~AuthManager() = default;

bool AuthManager::settle(std::chrono::milliseconds limit)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (*inFlight_ > 0 && elapsed.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return *inFlight_ == 0;
}

QCoro::Task<void> AuthManager::startUp()
{
    const InFlight inFlight(inFlight_);
    const QPointer<AuthManager> self(this);
    co_await refreshState();
    if (!self)
        co_return;
    isLoaded_ = true;
    Q_EMIT isLoadedChanged(true);
    try {
        co_await refresh();
    } catch (...) {
        // refresh() has already dealt with the stored credentials.
    }
}

QCoro::Task<void> AuthManager::refreshState()
{
    const QPointer<AuthManager> self(this);
    const CredentialsManager manager = credentialsManager_;
    std::optional<Jwt> storedUser;
    bool canRenew = false;
    // One keyring read for both values.
    co_await manager.runExclusively([&] {
        const auto stored = manager.retrieveCredentials();
        if (!stored)
            return;
        canRenew = stored->refreshToken().has_value();
        storedUser = Jwt::decode(stored->accessToken());
    });
    if (!self)
        co_return;
    setUser(std::move(storedUser));
    setIsAuthenticated(canRenew);
    updateAnalyticsIdentity();
}

QCoro::Task<void> AuthManager::afterFailure(std::exception_ptr failure, quint64 generation)
{
    const QPointer<AuthManager> self(this);
    const CredentialsManager manager = credentialsManager_;
    if (generation != storeGeneration_) {
        // A sign-in (or sign-out) stored its own credentials while the renewal ran: the
        // failure is about credentials that are no longer there.
    } else if (removesStoredCredentials(failure)) {
        ++storeGeneration_;
        co_await manager.runExclusively([&] { manager.clear(); });
    } else {
        log::warning("AuthManager",
                     QStringLiteral("The identity provider could not be reached; the stored sign-in is kept."));
    }
    if (self)
        co_await refreshState();
}

QCoro::Task<QString> AuthManager::accessToken()
{
    if (!Executor::main().isCurrent()) {
        // Requests may ask from an actor; the state is the GUI thread's.
        const auto onMain = [this] { return accessToken(); };
        co_return co_await runOn(Executor::main(), onMain);
    }
    const InFlight inFlight(inFlight_);
    std::optional<Credentials> credentials;
    std::exception_ptr failure;
    const quint64 generation = storeGeneration_;
    try {
        credentials = co_await credentialsManager_.credentials(std::nullopt, minimumTokenLifetime);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await afterFailure(failure, generation);
        std::rethrow_exception(failure);
    }
    co_await refreshState();
    co_return credentials->accessToken();
}

QCoro::Task<void> AuthManager::refresh()
{
    const InFlight inFlight(inFlight_);
    std::exception_ptr failure;
    const quint64 generation = storeGeneration_;
    try {
        co_await credentialsManager_.renew();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await afterFailure(failure, generation);
        std::rethrow_exception(failure);
    }
    co_await refreshState();
}

QCoro::Task<void> AuthManager::login(QMap<QString, QString> parameters)
{
    const InFlight inFlight(inFlight_);
    webAuth_->parameters(parameters);
    const Credentials credentials = co_await webAuth_->start();
    const CredentialsManager manager = credentialsManager_;
    const QPointer<AuthManager> self(this);
    bool stored = false;
    std::exception_ptr storageFailure;
    ++storeGeneration_;
    co_await manager.runExclusively([&] {
        stored = manager.store(credentials);
        if (!stored)
            storageFailure = manager.storage()->lastFailure();
    });
    if (self)
        co_await refreshState();
    // A sign-in the keyring did not keep is no sign-in: the user stays signed out.
    if (!stored)
        throw CredentialsManagerError(CredentialsManagerError::Code::storeFailed, storageFailure);
}

QCoro::Task<void> AuthManager::logout()
{
    const InFlight inFlight(inFlight_);
    const std::optional<QString> sessionId = user_ ? user_->sid() : std::nullopt;
    if (sessionId) {
        co_await webAuth_->clearSession(*sessionId);
    }
    // Without a session to end at the provider (nothing stored, a token that does not
    // decode or names none) the local sign-in still goes.
    const CredentialsManager manager = credentialsManager_;
    ++storeGeneration_;
    co_await manager.runExclusively([&] { manager.clear(); });
    co_await refreshState();
}

void AuthManager::cancelWebAuth()
{
    WebAuthentication::cancel();
}

void AuthManager::updateAnalyticsIdentity()
{
    if (!user_) {
        if (analytics_) {
            analytics_->reset();
            analytics_->unregisterSuperProperty(QStringLiteral("org_id"));
        }
        if (crashReporting_)
            crashReporting_->setUser(std::nullopt);
        return;
    }
    const QString subject = user_->sub().value_or(QString());
    const auto orgId = user_->orgId();
    const Json orgProperty{{"org_id", orgId ? Json(orgId->toStdString()) : Json(nullptr)}};
    if (analytics_) {
        analytics_->identify(subject, orgProperty);
        analytics_->registerSuperProperties(orgProperty);
    }
    if (crashReporting_)
        crashReporting_->setUser(CrashReportingClient::User{subject, orgProperty});
}

void AuthManager::setIsAuthenticated(bool value)
{
    if (value == isAuthenticated_)
        return;
    isAuthenticated_ = value;
    Q_EMIT isAuthenticatedChanged(value);
}

void AuthManager::setUser(std::optional<Jwt> value)
{
    // Written and announced on every refresh of the state, changed or not.
    user_ = std::move(value);
    Q_EMIT userChanged();
}

} // namespace vx
