#include "signin/myaccount/MyAccountError.h"

namespace vx {

struct MyAccountError::Fields {
    QString code;
    QString title;
    QString detail;
    std::optional<QList<ValidationError>> validationErrors;
    QString message;

    explicit Fields(const ErrorInfo& info)
    {
        code = info.text("type").value_or(info.text("code").value_or(QStringLiteral("pq.sdk.internal_error.unknown")));
        title = info.text("title").value_or(info.text("description").value_or(QString()));
        detail = info.text("detail").value_or(QString());
        const Json& values = info.values();
        if (const auto list = values.find("validation_errors"); list != values.end() && list->is_array()) {
            QList<ValidationError> entries;
            bool allObjects = true;
            for (const Json& element : *list) {
                if (!element.is_object()) {
                    allObjects = false;
                    break;
                }
                const ErrorInfo entry(element);
                ValidationError validation{entry.text("detail").value_or(QString()), entry.text("pointer")};
                if (validation.pointer && validation.pointer->isEmpty())
                    validation.pointer.reset();
                entries.append(std::move(validation));
            }
            if (allObjects)
                validationErrors = std::move(entries);
        }
        if (code == QLatin1String("pq.sdk.internal_error.unknown")) {
            message = QStringLiteral("Failed with unknown error: %1.").arg(info.description());
        } else {
            message = detail.isEmpty() ? title : title + QStringLiteral(": ") + detail;
            if (!message.endsWith(QLatin1Char('.')))
                message.append(QLatin1Char('.'));
        }
    }
};

MyAccountError::MyAccountError(ErrorInfo info, int statusCode) : MyAccountError(info, statusCode, Fields(info)) {}

MyAccountError::MyAccountError(ErrorInfo info, int statusCode, const Fields& fields)
    : SignInApiError(std::move(info), statusCode, fields.message, fields.code)
    , title_(fields.title)
    , detail_(fields.detail)
    , validationErrors_(fields.validationErrors)
{
}

bool operator==(const MyAccountError& a, const MyAccountError& b)
{
    return a.code() == b.code() && a.statusCode() == b.statusCode() && a.localizedDescription() == b.localizedDescription();
}

} // namespace vx
