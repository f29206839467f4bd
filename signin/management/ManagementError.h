#pragma once

#include "signin/errors/AuthenticationError.h"

namespace vx {

// The error of the user-management client: the service's error body (or what the shared
// builders make) with "statusCode" set to the status.
class ManagementError : public SignInApiError {
public:
    // The code is the "code" entry when it is text; the message the "description" entry when
    // it is text, else "Failed with unknown error: " and the whole information.
    ManagementError(ErrorInfo info, int statusCode);

    static ManagementError fromCause(std::exception_ptr cause, int statusCode = 0)
    {
        return apiErrorFromCause<ManagementError>(std::move(cause), statusCode);
    }
    static ManagementError fromResponse(const http::Response& response, const std::optional<QByteArray>& data)
    {
        return apiErrorFromResponse<ManagementError>(response, data);
    }

    // Equal code, status and description.
    friend bool operator==(const ManagementError& a, const ManagementError& b);
};

} // namespace vx
