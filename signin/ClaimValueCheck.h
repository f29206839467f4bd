#pragma once

#include "signin/PelorinError.h"

#include <QString>

#include <exception>
#include <optional>

namespace vx {

// What the checks of a claim that must be text equal to one expected value share. Each check
// keeps its own error type, with its own named cases and texts, so that callers can tell them
// apart; the rest lives here.

// The error of such a check: its case and, on a mismatch, the value found and the one expected.
template <typename CodeT>
class ClaimValueError : public PelorinError {
public:
    using Code = CodeT;

    Code code() const noexcept { return code_; }
    const QString& actual() const noexcept { return actual_; }
    const QString& expected() const noexcept { return expected_; }

protected:
    ClaimValueError(Code code, QString message, QString actual = {}, QString expected = {})
        : PelorinError(std::move(message))
        , code_(code)
        , actual_(std::move(actual))
        , expected_(std::move(expected))
    {
    }

private:
    Code code_;
    QString actual_;
    QString expected_;
};

// The check: the missing error when the claim is absent or not text, the mismatch error when it
// differs from `wanted`. The mismatch reports `expected`, which is `wanted` itself except where
// the check compares with a normalized form of the expected value.
template <typename Error>
std::exception_ptr checkClaimValue(const std::optional<QString>& actual, const QString& wanted, const QString& expected,
                                   Error (*missing)(), Error (*mismatched)(const QString& actual, const QString& expected))
{
    if (!actual)
        return std::make_exception_ptr(missing());
    if (*actual != wanted)
        return std::make_exception_ptr(mismatched(*actual, expected));
    return nullptr;
}

template <typename Error>
std::exception_ptr checkClaimValue(const std::optional<QString>& actual, const QString& expected, Error (*missing)(),
                                   Error (*mismatched)(const QString& actual, const QString& expected))
{
    return checkClaimValue(actual, expected, expected, missing, mismatched);
}

} // namespace vx
