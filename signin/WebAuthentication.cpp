#include "signin/WebAuthentication.h"

#include "signin/TransactionStore.h"

namespace vx::WebAuthentication {

bool resume(const QUrl& url)
{
    return TransactionStore::shared().resume(url);
}

void cancel()
{
    TransactionStore::shared().cancel();
}

} // namespace vx::WebAuthentication
