#pragma once

#include "signin/LocalAuthenticationContext.h"

#include <QString>

#include <exception>
#include <memory>

namespace vx {

// The biometric gate a credentials manager can put in front of handing out credentials.
struct BioAuthentication {
    std::shared_ptr<LocalAuthenticationContext> authContext;
    EvaluationPolicy evaluationPolicy = EvaluationPolicy::deviceOwnerAuthenticationWithBiometrics;
    QString title; // the reason the prompt shows

    // The verdict on a reply: its error whatever the flag says; null for success; the
    // failed-authentication error (-1) for neither.
    static std::exception_ptr judge(const LocalAuthenticationContext::Reply& reply);
};

} // namespace vx
