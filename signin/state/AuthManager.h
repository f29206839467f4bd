#pragma once

#include "core/runtime/Timer.h"
#include "core/telemetry/TelemetryClients.h"
#include "signin/credentials/CredentialsManager.h"
#include "signin/tokens/Jwt.h"
#include "signin/web/WebAuth.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>

#include <chrono>

#include <memory>
#include <optional>

namespace vx {

// Who is signed in: the stored credentials (in the keyring, through the credentials
// manager), whether they can be renewed, and the user that their access token names. It
// hands out access tokens, signs in through the browser and out again, and keeps the
// analytics and crash-reporting identity in step.
//
// Lives on the GUI thread, where its operations are called, and never blocks it: every keyring call runs on the credentials
// manager's queue (a locked keyring may hold it while it asks for the password), and the
// state is published back here.
class AuthManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(std::optional<vx::Jwt> user READ user NOTIFY userChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
public:
    static constexpr char storeKey[] = "credentials";
    // Tokens are handed out only while they stay valid this long.
    static constexpr int minimumTokenLifetime = 30;

    // What the sign-in state works with, all given by the application.
    struct Clients {
        std::shared_ptr<WebAuth> webAuth;
        std::shared_ptr<const Authentication> authentication;
        std::shared_ptr<CredentialsStorage> storage; // the keyring's unless given
        // Told who is signed in; none is told nothing.
        std::shared_ptr<AnalyticsClient> analytics;
        std::shared_ptr<CrashReportingClient> crashReporting;
        const Scheduler* clock = &systemScheduler();
    };

    // Reads the stored state in the background, publishes it, then renews the credentials
    // once (a failure there has already signed the user out, or kept an unreachable
    // provider's sign-in).
    explicit AuthManager(Clients clients, QObject* parent = nullptr);
    ~AuthManager() override;

    const CredentialsManager& credentialsManager() const { return credentialsManager_; }

    // Stored credentials with a refresh token exist.
    bool isAuthenticated() const { return isAuthenticated_; }
    // The stored access token, decoded (neither signature nor expiry checked).
    const std::optional<Jwt>& user() const { return user_; }
    // The stored state has been read once; until then the two above are their defaults.
    bool isLoaded() const { return isLoaded_; }

    // The stored access token, renewed first unless it stays valid for 30 more seconds. May
    // be awaited on an actor too; the work runs on the GUI thread.
    // Throws CredentialsManagerError; a failure removes the stored credentials, except when
    // a renewal got no answer at all from the identity provider (offline), which keeps them.
    QCoro::Task<QString> accessToken();
    // Renews the stored credentials unconditionally; fails like accessToken().
    QCoro::Task<void> refresh();
    // Signs in through the browser with these authorize parameters merged into the shared
    // builder (they stay there for later sign-ins), then stores the credentials. Throws
    // WebAuthError; nothing is stored then. Credentials the keyring refuses to store fail it
    // with CredentialsManagerError storeFailed (the keyring's error as its cause), signed out.
    QCoro::Task<void> login(QMap<QString, QString> parameters = {});
    // Ends the provider's session in the browser, then removes the stored credentials.
    // Throws WebAuthError, and the user stays signed in. A stored token that names no session
    // (or does not decode) skips the browser and only removes the credentials.
    QCoro::Task<void> logout();
    // Ends a pending sign-in or sign-out that waits for the browser: it fails with
    // userCancelled. The browser has no window that the user could close for that.
    void cancelWebAuth();

    // Runs the GUI thread's events until no sign-in work is under way (a start-up renewal
    // still waiting on the keyring or the identity provider), for at most `limit`; true when
    // none is. The application calls it as it quits, while its work can still come back.
    bool settle(std::chrono::milliseconds limit);

Q_SIGNALS:
    void isAuthenticatedChanged(bool isAuthenticated);
    void userChanged();
    void isLoadedChanged(bool isLoaded);

private:
    QCoro::Task<void> startUp();
    QCoro::Task<void> refreshState();
    // A failed renewal removes the stored credentials, unless this manager stored or removed
    // credentials since the renewal began (`generation` is storeGeneration_ as it was then):
    // those are newer than the ones that failed.
    QCoro::Task<void> afterFailure(std::exception_ptr failure, quint64 generation);
    void updateAnalyticsIdentity();
    void setIsAuthenticated(bool value);
    void setUser(std::optional<Jwt> value);

    std::shared_ptr<WebAuth> webAuth_;
    std::shared_ptr<AnalyticsClient> analytics_;
    std::shared_ptr<CrashReportingClient> crashReporting_;
    CredentialsManager credentialsManager_;
    bool isAuthenticated_ = false;
    std::optional<Jwt> user_;
    bool isLoaded_ = false;
    // Counts the stores and removals this manager makes (on the GUI thread).
    quint64 storeGeneration_ = 0;
    // The coroutines of this manager that have begun and not ended (GUI thread only).
    struct InFlight {
        explicit InFlight(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
        ~InFlight() { --*count_; }
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;
        std::shared_ptr<int> count_;
    };
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

} // namespace vx
