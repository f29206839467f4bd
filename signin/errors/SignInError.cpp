#include "signin/errors/SignInError.h"

namespace vx {
namespace {

QString endingInFullStop(QString text)
{
    if (!text.endsWith(QLatin1Char('.')))
        text.append(QLatin1Char('.'));
    return text;
}

} // namespace

SignInError::SignInError(QString message, std::exception_ptr cause)
    : Error(appendingCause(message, cause))
    , message_(std::move(message))
    , cause_(std::move(cause))
{
}

QString appendingCause(const QString& message, const std::exception_ptr& cause)
{
    if (!cause)
        return message;
    return endingInFullStop(message) + QStringLiteral(" CAUSE: ") + endingInFullStop(describe(cause));
}

} // namespace vx
