#include "signin/LocalAuthenticationContext.h"

#include "signin/LocalAuthenticationError.h"

namespace vx {
namespace {

class UnavailableContext final : public LocalAuthenticationContext {
public:
    bool canEvaluatePolicy(EvaluationPolicy) const override { return false; }
    QCoro::Task<Reply> evaluatePolicy(EvaluationPolicy, QString) const override
    {
        co_return Reply{false, std::make_exception_ptr(LocalAuthenticationError(LocalAuthenticationError::biometryNotAvailable))};
    }
};

} // namespace

std::shared_ptr<LocalAuthenticationContext> LocalAuthenticationContext::unavailable()
{
    return std::make_shared<UnavailableContext>();
}

} // namespace vx
