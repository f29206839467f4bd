#pragma once

#include "signin/AuthTransaction.h"

#include <memory>

namespace vx {

// Holds the one web sign-in or sign-out of the process that waits for the browser. Used on
// the GUI thread only (it takes no lock): the web sign-in stores the transaction, the
// browser session hands the redirect over, the completion of the attempt clears it.
class TransactionStore {
public:
    TransactionStore() = default;
    TransactionStore(const TransactionStore&) = delete;
    TransactionStore& operator=(const TransactionStore&) = delete;

    static TransactionStore& shared();

    const std::shared_ptr<AuthTransaction>& current() const { return current_; }

    // Makes the transaction the current one; one already there is dropped untold.
    void store(std::shared_ptr<AuthTransaction> transaction);
    // Passes the URL to the current transaction and answers its answer (false without
    // one). The store is emptied afterwards unless, meanwhile, another transaction took
    // the place: finishing may start the next sign-in at once.
    bool resume(const QUrl& url);
    // Cancels the current transaction, if any, and empties the store in the same way.
    void cancel();
    // Empties the store without telling the transaction.
    void clear();

private:
    void clearIfStill(const std::shared_ptr<AuthTransaction>& transaction);

    std::shared_ptr<AuthTransaction> current_;
};

} // namespace vx
