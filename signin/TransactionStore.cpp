#include "signin/TransactionStore.h"

namespace vx {

TransactionStore& TransactionStore::shared()
{
    static TransactionStore store;
    return store;
}

void TransactionStore::store(std::shared_ptr<AuthTransaction> transaction)
{
    current_ = std::move(transaction);
}

bool TransactionStore::resume(const QUrl& url)
{
    // Held here: the transaction's own finishing step empties the store while it runs.
    const std::shared_ptr<AuthTransaction> transaction = current_;
    const bool handled = transaction && transaction->resume(url);
    clearIfStill(transaction);
    return handled;
}

void TransactionStore::cancel()
{
    const std::shared_ptr<AuthTransaction> transaction = current_;
    if (transaction)
        transaction->cancel();
    clearIfStill(transaction);
}

void TransactionStore::clear()
{
    current_.reset();
}

void TransactionStore::clearIfStill(const std::shared_ptr<AuthTransaction>& transaction)
{
    if (current_ == transaction)
        current_.reset();
}

} // namespace vx
