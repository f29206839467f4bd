#pragma once

#include "core/runtime/Error.h"

#include <exception>

namespace vx {

// Whether `failure` is an E for which `test` holds; false for any other failure, or none.
template <typename E, typename Test>
bool failureIs(const std::exception_ptr& failure, Test&& test)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const E& caught) {
        return test(caught);
    } catch (...) {
        return false;
    }
}

// The base of every sign-in client error: a message and an optional underlying error whose
// text joins the description by the cause rule (see appendingCause).
class SignInError : public Error {
public:
    const QString& message() const noexcept { return message_; }
    const std::exception_ptr& cause() const noexcept { return cause_; }
    // The same text as the localized description.
    const QString& debugDescription() const noexcept { return localizedDescription(); }

protected:
    explicit SignInError(QString message, std::exception_ptr cause = {});

private:
    QString message_;
    std::exception_ptr cause_;
};

// The cause rule: without a cause the message unchanged; with one, the message (ending in
// "."), " CAUSE: ", and the cause's text (ending in ".").
QString appendingCause(const QString& message, const std::exception_ptr& cause);

} // namespace vx
