#pragma once

#include "core/runtime/Scheduler.h"
#include "signin/JWTValidator.h"
#include "signin/PelorinError.h"

#include <chrono>

namespace vx {

// The authentication-time check, made when a max age is set: "auth_time" must be a number,
// and "auth_time" plus leeway plus max age not earlier than the base time.
class IDTokenAuthTimeValidator final : public JWTValidator {
public:
    class ValidationError : public PelorinError {
    public:
        enum class Code { missingAuthTime, pastLastAuth };

        static ValidationError missingAuthTime();
        // Both in seconds since 1970.
        static ValidationError pastLastAuth(double currentTime, double lastAuthTime);

        Code code() const noexcept { return code_; }

    private:
        ValidationError(Code code, QString message);
        Code code_;
    };

    IDTokenAuthTimeValidator(TimePoint baseTime, std::chrono::milliseconds leeway, int maxAge);

    TimePoint baseTime() const { return baseTime_; }
    std::chrono::milliseconds leeway() const { return leeway_; }
    int maxAge() const { return maxAge_; }
    std::exception_ptr validate(const JWT& jwt) const override;

private:
    TimePoint baseTime_;
    std::chrono::milliseconds leeway_;
    int maxAge_;
};

} // namespace vx
