#pragma once

#include "core/runtime/Error.h"
#include "signin/credentials/CredentialsManager.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace vx {

// An error of a biometric (local) authentication, with the platform's codes: -1 the
// authentication failed, -2 the user cancelled, -6 biometry is not available.
class LocalAuthenticationError : public Error {
public:
    enum Code { authenticationFailed = -1, userCancel = -2, biometryNotAvailable = -6 };

    explicit LocalAuthenticationError(int code);

    int code() const noexcept { return code_; }

private:
    int code_;
};

// The policies a biometric gate can ask for.
enum class EvaluationPolicy { deviceOwnerAuthenticationWithBiometrics, deviceOwnerAuthentication };

// A biometric prompt. Linux desktops offer no such service to applications, so the
// application's context (unavailable()) can never evaluate a policy; tests use their own.
class LocalAuthenticationContext {
public:
    // The system's answer: a success flag and an optional error.
    struct Reply {
        bool success = false;
        std::exception_ptr error;
    };

    virtual ~LocalAuthenticationContext() = default;

    std::optional<QString> localizedCancelTitle;
    std::optional<QString> localizedFallbackTitle;

    virtual bool canEvaluatePolicy(EvaluationPolicy policy) const = 0;
    virtual QCoro::Task<Reply> evaluatePolicy(EvaluationPolicy policy, QString localizedReason) const = 0;

    // A context on a machine without biometry: nothing can be evaluated.
    static std::shared_ptr<LocalAuthenticationContext> unavailable();
};

// The biometric gate a credentials manager can put in front of handing out credentials.
struct BioAuthentication {
    std::shared_ptr<LocalAuthenticationContext> authContext;
    EvaluationPolicy evaluationPolicy = EvaluationPolicy::deviceOwnerAuthenticationWithBiometrics;
    QString title; // the reason the prompt shows

    // The verdict on a reply: its error whatever the flag says; null for success; the
    // failed-authentication error (-1) for neither.
    static std::exception_ptr judge(const LocalAuthenticationContext::Reply& reply);
};

// Puts a biometric gate in front of `manager`'s credentials() (and copies made later).
// Without a context the machine's own is used, which on Linux has no biometry, so every
// gated request then fails with biometricsFailed.
void enableBiometrics(CredentialsManager& manager, QString title, std::optional<QString> cancelTitle = std::nullopt,
                      std::optional<QString> fallbackTitle = std::nullopt,
                      EvaluationPolicy evaluationPolicy = EvaluationPolicy::deviceOwnerAuthenticationWithBiometrics,
                      std::shared_ptr<LocalAuthenticationContext> context = {});

} // namespace vx
