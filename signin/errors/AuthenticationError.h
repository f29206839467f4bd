#pragma once

#include "core/json/Json.h"
#include "platform/http/HttpTypes.h"
#include "signin/errors/SignInError.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace vx {

// The information of an error built from an HTTP exchange: the identity provider's error
// body (or the entries the builders make) as a JSON object, and the underlying error that
// the entry "cause" holds, if any.
class ErrorInfo {
public:
    ErrorInfo();
    explicit ErrorInfo(Json values, std::exception_ptr cause = {});

    const Json& values() const { return values_; }
    const std::exception_ptr& cause() const { return cause_; }

    // The entry when it is text; nothing when absent or of another kind.
    std::optional<QString> text(const std::string& key) const;
    void set(const std::string& key, Json value);
    void remove(const std::string& key);

    // The entries as key and value pairs inside square brackets, e.g. ["statusCode": 500].
    QString description() const;

    // The builders shared by every error type built from an exchange.
    // {"code": "pq.sdk.internal_error.plain", "description": "Unable to complete the operation.", "cause": cause}
    static ErrorInfo fromCause(std::exception_ptr cause);
    // With a text: the plain code and the text; without: the empty code and "Empty response body.".
    static ErrorInfo fromDescription(const std::optional<QString>& description);
    // A DPoP challenge in the response, else a JSON object body, else the body as UTF-8 text
    // through fromDescription (zero bytes are no body); in the first two cases "dpop_nonce"
    // is the "DPoP-Nonce" header, and a body's own "dpop_nonce" is dropped without one.
    static ErrorInfo fromResponse(const http::Response& response, const std::optional<QByteArray>& data);

private:
    Json values_;
    std::exception_ptr cause_;
};

// Strict UTF-8: nothing when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

// The base of the errors built from an HTTP exchange with the identity provider. Each error
// type makes its message from the information; the code and the shared builders are the
// same for all of them.
class SignInApiError : public SignInError {
public:
    const ErrorInfo& info() const noexcept { return info_; }
    int statusCode() const noexcept { return statusCode_; }
    // The "error" entry when it is text, else the "code" entry, else "pq.sdk.internal_error.unknown".
    const QString& code() const noexcept { return code_; }
    // Whether the cause is a transport failure that means the network could not be used.
    bool isNetworkError() const;

    static QString codeOf(const ErrorInfo& info);

protected:
    SignInApiError(ErrorInfo info, int statusCode, QString message);
    // For error types that read their code from other entries.
    SignInApiError(ErrorInfo info, int statusCode, QString message, QString code);

private:
    ErrorInfo info_;
    int statusCode_;
    QString code_;
};

// The builders every error type E (constructed from an ErrorInfo and a status) shares.
template <typename E>
E apiErrorFromCause(std::exception_ptr cause, int statusCode = 0)
{
    return E(ErrorInfo::fromCause(std::move(cause)), statusCode);
}

template <typename E>
E apiErrorFromDescription(const std::optional<QString>& description, int statusCode)
{
    return E(ErrorInfo::fromDescription(description), statusCode);
}

template <typename E>
E apiErrorFromResponse(const http::Response& response, const std::optional<QByteArray>& data)
{
    return E(ErrorInfo::fromResponse(response, data), response.status);
}

// The error of every request to the identity provider's token endpoints: the provider's error
// body as information, and the HTTP status (0 when the error did not come from a response).
class AuthenticationError : public SignInApiError {
public:
    // Sets the entry "statusCode" to the status, replacing any the information had.
    AuthenticationError(ErrorInfo info, int statusCode);

    static AuthenticationError fromCause(std::exception_ptr cause, int statusCode = 0);
    static AuthenticationError fromDescription(const std::optional<QString>& description, int statusCode);
    static AuthenticationError fromResponse(const http::Response& response, const std::optional<QByteArray>& data);

    bool isMultifactorRequired() const;
    bool isMultifactorEnrollRequired() const;
    bool isMultifactorCodeInvalid() const;
    bool isMultifactorTokenInvalid() const;
    bool isPasswordNotStrongEnough() const;
    bool isPasswordAlreadyUsed() const;
    bool isRuleError() const;
    bool isInvalidCredentials() const;
    bool isRefreshTokenDeleted() const;
    bool isInvalidRefreshToken() const;
    bool isAccessDenied() const;
    bool isTooManyAttempts() const;
    bool isVerificationRequired() const;
    bool isPasswordLeaked() const;
    bool isLoginRequired() const;
    bool isDPoPNonceRequired() const;

    // Equal code, status and description; the rest of the information is not compared.
    friend bool operator==(const AuthenticationError& a, const AuthenticationError& b);

private:
    struct Prepared;
    explicit AuthenticationError(Prepared prepared);
};

} // namespace vx
