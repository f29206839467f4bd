#include "signin/PelorinAPIError.h"

#include "signin/TransportError.h"

namespace vx {

PelorinAPIError::PelorinAPIError(ErrorInfo info, int statusCode, QString message)
    : PelorinError(std::move(message), info.cause())
    , info_(std::move(info))
    , statusCode_(statusCode)
    , code_(codeOf(info_))
{
}

QString PelorinAPIError::codeOf(const ErrorInfo& info)
{
    if (auto error = info.text("error"))
        return *error;
    if (auto code = info.text("code"))
        return *code;
    return QStringLiteral("pq.sdk.internal_error.unknown");
}

bool PelorinAPIError::isNetworkError() const
{
    if (!cause())
        return false;
    try {
        std::rethrow_exception(cause());
    } catch (const TransportError& error) {
        return error.isNetworkUnavailable();
    } catch (...) {
        return false;
    }
}

} // namespace vx
