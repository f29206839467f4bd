#include "signin/credentials/Biometrics.h"

namespace vx {
namespace {

QString describeCode(int code)
{
    switch (code) {
    case LocalAuthenticationError::authenticationFailed:
        return QStringLiteral("Authentication failed.");
    case LocalAuthenticationError::userCancel:
        return QStringLiteral("Authentication was cancelled by the user.");
    case LocalAuthenticationError::biometryNotAvailable:
        return QStringLiteral("Biometry is not available on this device.");
    }
    return QStringLiteral("Local authentication error %1.").arg(code);
}

} // namespace

LocalAuthenticationError::LocalAuthenticationError(int code) : Error(describeCode(code)), code_(code) {}

namespace {

class UnavailableContext final : public LocalAuthenticationContext {
public:
    bool canEvaluatePolicy(EvaluationPolicy) const override { return false; }
    QCoro::Task<Reply> evaluatePolicy(EvaluationPolicy, QString) const override
    {
        co_return Reply{false,
                        std::make_exception_ptr(LocalAuthenticationError(LocalAuthenticationError::biometryNotAvailable))};
    }
};

} // namespace

std::shared_ptr<LocalAuthenticationContext> LocalAuthenticationContext::unavailable()
{
    return std::make_shared<UnavailableContext>();
}

std::exception_ptr BioAuthentication::judge(const LocalAuthenticationContext::Reply& reply)
{
    if (reply.error)
        return reply.error;
    if (reply.success)
        return nullptr;
    return std::make_exception_ptr(LocalAuthenticationError(LocalAuthenticationError::authenticationFailed));
}

namespace {

class BiometricGate final : public CredentialsGate {
public:
    explicit BiometricGate(BioAuthentication authentication) : authentication_(std::move(authentication)) {}

    QCoro::Task<void> pass() const override
    {
        const BioAuthentication gate = authentication_;
        if (!gate.authContext->canEvaluatePolicy(gate.evaluationPolicy))
            throw LocalAuthenticationError(LocalAuthenticationError::biometryNotAvailable);
        const auto reply = co_await gate.authContext->evaluatePolicy(gate.evaluationPolicy, gate.title);
        if (const auto verdict = BioAuthentication::judge(reply))
            std::rethrow_exception(verdict);
    }

private:
    BioAuthentication authentication_;
};

} // namespace

void enableBiometrics(CredentialsManager& manager, QString title, std::optional<QString> cancelTitle,
                      std::optional<QString> fallbackTitle, EvaluationPolicy evaluationPolicy,
                      std::shared_ptr<LocalAuthenticationContext> context)
{
    if (!context)
        context = LocalAuthenticationContext::unavailable();
    context->localizedCancelTitle = std::move(cancelTitle);
    context->localizedFallbackTitle = std::move(fallbackTitle);
    manager.setGate(
        std::make_shared<BiometricGate>(BioAuthentication{std::move(context), evaluationPolicy, std::move(title)}));
}

} // namespace vx
