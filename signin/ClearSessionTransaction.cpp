#include "signin/ClearSessionTransaction.h"

namespace vx {

ClearSessionTransaction::ClearSessionTransaction(std::shared_ptr<WebAuthUserAgent> userAgent)
    : userAgent_(std::move(userAgent))
{
}

bool ClearSessionTransaction::resume(const QUrl& url)
{
    (void)url;
    finishAndRelease(userAgent_, std::nullopt);
    return true;
}

void ClearSessionTransaction::cancel()
{
    finishAndRelease(userAgent_, WebAuthError::userCancelled());
}

} // namespace vx
