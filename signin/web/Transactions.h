#pragma once

#include "signin/diagnostics/Logger.h"
#include "signin/web/WebAuth.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace vx {

// A web sign-in or sign-out that waits for the browser to come back. Either operation
// finishes the transaction's browser session with a result.
class AuthTransaction {
public:
    virtual ~AuthTransaction() = default;

    // The URL the browser came back with; whether the transaction accepted it.
    virtual bool resume(const QUrl& url) = 0;
    virtual void cancel() = 0;
};

// One web sign-in waiting for the browser's redirect: it checks the state of the callback,
// turns an error answer into a failure, and otherwise hands the callback's values to the
// grant, whose credentials go to the sign-in's callback.
class LoginTransaction final : public AuthTransaction {
public:
    LoginTransaction(QUrl redirectURL, std::optional<QString> state, std::shared_ptr<WebAuthUserAgent> userAgent,
                     std::shared_ptr<const OAuth2Grant> handler, std::shared_ptr<const Logger> logger,
                     LoginCallback callback);

    bool resume(const QUrl& url) override;
    void cancel() override;

    const std::shared_ptr<WebAuthUserAgent>& userAgent() const { return userAgent_; }
    const std::optional<QString>& state() const { return state_; }

private:
    bool handleCallbackURL(const QUrl& url);

    std::shared_ptr<WebAuthUserAgent> userAgent_;
    QUrl redirectURL_;
    std::optional<QString> state_;
    std::shared_ptr<const OAuth2Grant> handler_;
    std::shared_ptr<const Logger> logger_;
    LoginCallback callback_;
};

// One sign-out waiting for the browser to come back from the logout page. Any redirect that
// reaches it counts as a completed sign-out.
class ClearSessionTransaction final : public AuthTransaction {
public:
    explicit ClearSessionTransaction(std::shared_ptr<WebAuthUserAgent> userAgent);

    bool resume(const QUrl& url) override;
    void cancel() override;

    const std::shared_ptr<WebAuthUserAgent>& userAgent() const { return userAgent_; }

private:
    std::shared_ptr<WebAuthUserAgent> userAgent_;
};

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

// Process-wide operations on the pending web sign-in or sign-out (the shared transaction
// store).
namespace vx::WebAuthentication {

// Hands a redirect URL to the pending transaction; whether it accepted it.
bool resume(const QUrl& url);
// Cancels the pending transaction: it fails with userCancelled.
void cancel();

} // namespace vx::WebAuthentication
