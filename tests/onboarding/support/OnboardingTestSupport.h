#pragma once

#include "core/json/Json.h"
#include "onboarding/ShellSeams.h"
#include "platform/keychain/FakeKeychain.h"
#include "platform/webauth/FakeWebAuthenticator.h"
#include "signin/state/AuthManager.h"
#include "tests/signin/support/FakeIdentityProvider.h"
#include "tests/support/VirtualScheduler.h"

#include <QUrl>

#include <memory>
#include <vector>

namespace vx {
class AccessibilityManager;
class Preferences;
class TokenEndpointClient;
class WebSignIn;
class CredentialsStorage;
} // namespace vx

namespace vx::test {

// The shell's readiness gate over the real inputs: the sign-in state, the accessibility
// permission and "walkthrough_completed" in the given preferences.
class TestReadinessGate final : public ReadinessGate {
    Q_OBJECT
public:
    TestReadinessGate(Preferences& preferences, AuthManager* auth, AccessibilityManager* accessibility);

    bool isReady() const override;
    bool walkthroughCompleted() const override;
    void setWalkthroughCompleted(bool completed) override;
    int completedWrites() const { return writes_; }

private:
    void recompute();

    Preferences& preferences_;
    AuthManager* auth_;
    AccessibilityManager* accessibility_;
    bool ready_ = false;
    int writes_ = 0;
};

// Alerts noted instead of shown.
class RecordingAlerts final : public ErrorAlerts {
public:
    struct Alert {
        QString title, description;
    };
    void showErrorAlert(const QString& title, const QString& description, QWidget*) override
    {
        alerts.push_back({title, description});
    }
    std::vector<Alert> alerts;
};

// A sign-in state over the fake identity provider, the fake keychain and a browser the test
// plays.
class SignInFixture {
public:
    SignInFixture();
    ~SignInFixture();

    // Stores credentials whose access token has the provider's claims with `changes` (null
    // removes a claim), before start().
    void storeSignedIn(const Json& changes = Json::object());
    // Makes the manager and waits until its start-up is over.
    void start();
    AuthManager& auth() { return *manager; }
    // Waits until a browser session waits for the user.
    bool waitForBrowser();
    // The browser follows the provider's page back to the application.
    bool followPage();
    QUrl pageURL() const;

    VirtualScheduler clock;
    FakeIdentityProvider provider{clock};
    FakeWebAuthenticator browser;

private:
    QString tokenWith(const Json& changes) const;

    QUrl redirect_{QStringLiteral("vextaro-test://callback")};
    std::shared_ptr<FakeKeychain> keychain_;
    std::shared_ptr<CredentialsStorage> storage_;
    std::shared_ptr<WebSignIn> builder_;
    std::shared_ptr<TokenEndpointClient> client_;
    std::unique_ptr<AuthManager> manager;
};

} // namespace vx::test
