#pragma once

#include "core/runtime/Scheduler.h"
#include "signin/JWTValidator.h"
#include "signin/PelorinError.h"

#include <chrono>

namespace vx {

// The expiry check: "exp" must be a number, and "exp" plus the leeway later than the base time.
class IDTokenExpValidator final : public JWTValidator {
public:
    class ValidationError : public PelorinError {
    public:
        enum class Code { missingExp, pastExp };

        static ValidationError missingExp();
        // Both in seconds since 1970.
        static ValidationError pastExp(double currentTime, double expirationTime);

        Code code() const noexcept { return code_; }

    private:
        ValidationError(Code code, QString message);
        Code code_;
    };

    IDTokenExpValidator(TimePoint baseTime, std::chrono::milliseconds leeway);

    TimePoint baseTime() const { return baseTime_; }
    std::chrono::milliseconds leeway() const { return leeway_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    TimePoint baseTime_;
    std::chrono::milliseconds leeway_;
};

} // namespace vx
