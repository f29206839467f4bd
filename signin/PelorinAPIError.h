#pragma once

#include "signin/ErrorInfo.h"
#include "signin/HttpResponse.h"
#include "signin/PelorinError.h"

#include <optional>

namespace vx {

// The base of the errors built from an HTTP exchange with the identity provider. Each error
// type makes its message from the information; the code and the shared builders are the
// same for all of them.
class PelorinAPIError : public PelorinError {
public:
    const ErrorInfo& info() const noexcept { return info_; }
    int statusCode() const noexcept { return statusCode_; }
    // The "error" entry when it is text, else the "code" entry, else "pq.sdk.internal_error.unknown".
    const QString& code() const noexcept { return code_; }
    // Whether the cause is a transport failure that means the network could not be used.
    bool isNetworkError() const;

    static QString codeOf(const ErrorInfo& info);

protected:
    PelorinAPIError(ErrorInfo info, int statusCode, QString message);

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
E apiErrorFromResponse(const HttpResponse& response, const std::optional<QByteArray>& data)
{
    return E(ErrorInfo::fromResponse(response, data), response.statusCode);
}

} // namespace vx
