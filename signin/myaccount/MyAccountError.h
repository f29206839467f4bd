#pragma once

#include "signin/errors/AuthenticationError.h"

#include <QList>
#include <QString>

#include <optional>

namespace vx {

// The error of the my-account client. Reads the account service's problem details ("type",
// "title", "detail", "validation_errors"), falling back on the client's own "code" and
// "description".
class MyAccountError : public SignInApiError {
public:
    struct ValidationError {
        QString detail;                 // "detail", empty when none
        std::optional<QString> pointer; // "pointer", absent when missing or empty

        friend bool operator==(const ValidationError&, const ValidationError&) = default;
    };

    MyAccountError(ErrorInfo info, int statusCode);

    static MyAccountError fromCause(std::exception_ptr cause, int statusCode = 0)
    {
        return apiErrorFromCause<MyAccountError>(std::move(cause), statusCode);
    }
    static MyAccountError fromDescription(const std::optional<QString>& description, int statusCode)
    {
        return apiErrorFromDescription<MyAccountError>(description, statusCode);
    }
    static MyAccountError fromResponse(const http::Response& response, const std::optional<QByteArray>& data)
    {
        return apiErrorFromResponse<MyAccountError>(response, data);
    }

    const QString& title() const { return title_; }
    const QString& detail() const { return detail_; }
    const std::optional<QList<ValidationError>>& validationErrors() const { return validationErrors_; }

    // Equal code, status and text.
    friend bool operator==(const MyAccountError& a, const MyAccountError& b);

private:
    struct Fields;
    MyAccountError(ErrorInfo info, int statusCode, const Fields& fields);

    QString title_;
    QString detail_;
    std::optional<QList<ValidationError>> validationErrors_;
};

} // namespace vx
