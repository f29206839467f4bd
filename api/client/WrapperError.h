#pragma once

// What the wrappers' own errors share: a case, the text fixed for it, and for the unknown
// case the error underneath.

#include "core/runtime/Error.h"

#include <QString>

#include <exception>
#include <utility>

namespace vx::API {

// "Error: " + the description of `underlying`: the text of every wrapper error's unknown case.
QString unknownErrorText(const std::exception_ptr& underlying);

// `Cases` is the error's case enumeration; it has an `unknown` case.
template <typename Cases>
class WrapperError : public Error {
public:
    using Case = Cases;

    Case kind() const noexcept { return case_; }
    // The error underneath (unknown only).
    std::exception_ptr underlyingError() const noexcept { return underlying_; }

protected:
    WrapperError(Case kind, QString description) : Error(std::move(description)), case_(kind) {}
    // The unknown case.
    explicit WrapperError(std::exception_ptr underlying)
        : Error(unknownErrorText(underlying))
        , case_(Case::unknown)
        , underlying_(std::move(underlying))
    {
    }

private:
    Case case_;
    std::exception_ptr underlying_;
};

} // namespace vx::API
