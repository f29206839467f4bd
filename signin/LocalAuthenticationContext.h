#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace vx {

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

} // namespace vx
