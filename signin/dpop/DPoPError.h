#pragma once

#include "signin/errors/SignInError.h"

#include <QString>

#include <exception>

namespace vx {

// The one error of the proof-of-possession support: finding, making, storing, deleting or
// using the device's key, and building a proof. Sign-in errors carry it as their cause.
class DPoPError : public SignInError {
public:
    enum class Code {
        secureEnclaveOperationFailed,
        keychainOperationFailed,
        cryptoKitOperationFailed,
        secKeyOperationFailed,
        other,
        unknown,
    };

    DPoPError(Code code, QString message, std::exception_ptr cause = {});
    // `other` always carries what went wrong; its message is fixed.
    static DPoPError other(std::exception_ptr cause);

    // The bare cases (empty message, no cause), to match against.
    static DPoPError secureEnclaveOperationFailed() { return DPoPError(Code::secureEnclaveOperationFailed, {}); }
    static DPoPError keychainOperationFailed() { return DPoPError(Code::keychainOperationFailed, {}); }
    static DPoPError cryptoKitOperationFailed() { return DPoPError(Code::cryptoKitOperationFailed, {}); }
    static DPoPError secKeyOperationFailed() { return DPoPError(Code::secKeyOperationFailed, {}); }
    static DPoPError unknown() { return DPoPError(Code::unknown, {}); }

    Code code() const noexcept { return code_; }

    // The same case with the same message; causes do not count.
    bool matches(const DPoPError& other) const;
    // Whether `failure` is a DPoPError that matches `pattern`.
    static bool matches(const std::exception_ptr& failure, const DPoPError& pattern);

    // Same case, same message and the same whole description (so causes that read differently differ).
    friend bool operator==(const DPoPError& a, const DPoPError& b);

private:
    Code code_;
};

// A failure inside serialised key-store work: a DPoPError unchanged, anything else as `other`.
DPoPError asDPoPError(const std::exception_ptr& failure);

} // namespace vx
