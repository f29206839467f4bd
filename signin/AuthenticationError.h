#pragma once

#include "signin/PelorinAPIError.h"

namespace vx {

// The error of every request to the identity provider's token endpoints: the provider's error
// body as information, and the HTTP status (0 when the error did not come from a response).
class AuthenticationError : public PelorinAPIError {
public:
    // Sets the entry "statusCode" to the status, replacing any the information had.
    AuthenticationError(ErrorInfo info, int statusCode);

    static AuthenticationError fromCause(std::exception_ptr cause, int statusCode = 0);
    static AuthenticationError fromDescription(const std::optional<QString>& description, int statusCode);
    static AuthenticationError fromResponse(const HttpResponse& response, const std::optional<QByteArray>& data);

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
