#include "signin/ClearSessionTransaction.h"

namespace vx {

ClearSessionTransaction::ClearSessionTransaction(std::shared_ptr<WebAuthUserAgent> userAgent)
    : userAgent_(std::move(userAgent))
{
}

bool ClearSessionTransaction::resume(const QUrl& url)
{
    (void)url;
    finishUserAgent(std::nullopt);
    return true;
}

void ClearSessionTransaction::cancel()
{
    finishUserAgent(WebAuthError::userCancelled());
}

void ClearSessionTransaction::finishUserAgent(const WebAuthResult& result)
{
    const auto agent = std::move(userAgent_);
    userAgent_.reset();
    if (agent)
        agent->finish(result);
}

} // namespace vx
