#pragma once

#include "signin/errors/SignInError.h"

#include <QMap>
#include <QString>

namespace vx {

// The error of every web sign-in and sign-out: a code (some carry a value) with its fixed
// message, and an optional underlying error.
class WebAuthError : public SignInError {
public:
    enum class Code {
        webViewFailure,
        invalidInvitationURL,
        noAuthorizationCode,
        unknown,
        noBundleIdentifier,
        transactionActiveAlready,
        userCancelled,
        pkceNotAllowed,
        idTokenValidationFailed,
        other
    };
    // The values read from a callback URL.
    using Values = QMap<QString, QString>;

    // A code without a value (a code that has one gets an empty one).
    explicit WebAuthError(Code code, std::exception_ptr cause = {});

    static WebAuthError webViewFailure(QString message, std::exception_ptr cause = {});
    // The ready-made values of the codes with a value carry an empty one.
    static WebAuthError invalidInvitationURL(QString invitationURL = {}, std::exception_ptr cause = {});
    static WebAuthError noAuthorizationCode(Values values = {}, std::exception_ptr cause = {});
    static WebAuthError unknown(QString message = {}, std::exception_ptr cause = {});
    static WebAuthError noBundleIdentifier() { return WebAuthError(Code::noBundleIdentifier); }
    static WebAuthError transactionActiveAlready() { return WebAuthError(Code::transactionActiveAlready); }
    static WebAuthError userCancelled() { return WebAuthError(Code::userCancelled); }
    static WebAuthError pkceNotAllowed() { return WebAuthError(Code::pkceNotAllowed); }
    static WebAuthError idTokenValidationFailed(std::exception_ptr cause = {})
    {
        return WebAuthError(Code::idTokenValidationFailed, std::move(cause));
    }
    static WebAuthError other(std::exception_ptr cause = {}) { return WebAuthError(Code::other, std::move(cause)); }

    Code code() const noexcept { return code_; }
    // The text of webViewFailure, invalidInvitationURL and unknown; empty for the others.
    const QString& text() const noexcept { return text_; }
    // The values of noAuthorizationCode; empty for the others.
    const Values& values() const noexcept { return values_; }

    static QString messageFor(Code code, const QString& text = {}, const Values& values = {});
    // The values as ["name": "value", ...], or [:] when there are none.
    static QString describeValues(const Values& values);

    // Whether the codes (with their values) are the same; causes are not compared.
    bool sameCode(const WebAuthError& other) const;
    // Pattern matching: `error` is a WebAuthError with the same code (and value).
    bool matches(const std::exception& error) const;
    bool matches(const std::exception_ptr& error) const;

    // The same code (and value) and the same description, causes included.
    friend bool operator==(const WebAuthError& a, const WebAuthError& b);

private:
    WebAuthError(Code code, QString text, Values values, std::exception_ptr cause);

    Code code_;
    QString text_;
    Values values_;
};

} // namespace vx
