#include "signin/dpop/DPoPError.h"

namespace vx {
namespace {

const QString& unexpectedErrorMessage()
{
    static const QString text = QStringLiteral("An unexpected error occurred.");
    return text;
}

} // namespace

DPoPError::DPoPError(Code code, QString message, std::exception_ptr cause)
    : SignInError(code == Code::other ? unexpectedErrorMessage() : std::move(message), std::move(cause))
    , code_(code)
{
}

DPoPError DPoPError::other(std::exception_ptr cause)
{
    return DPoPError(Code::other, {}, std::move(cause));
}

bool DPoPError::matches(const DPoPError& other) const
{
    return code_ == other.code_ && message() == other.message();
}

bool DPoPError::matches(const std::exception_ptr& failure, const DPoPError& pattern)
{
    return failureIs<DPoPError>(failure, [&](const DPoPError& error) { return error.matches(pattern); });
}

bool operator==(const DPoPError& a, const DPoPError& b)
{
    return a.matches(b) && a.localizedDescription() == b.localizedDescription();
}

DPoPError asDPoPError(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DPoPError& error) {
        return error;
    } catch (...) {
        return DPoPError::other(failure);
    }
}

} // namespace vx
