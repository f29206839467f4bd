#include "signin/web/Transactions.h"

#include "signin/diagnostics/TraceRedaction.h"
#include "signin/errors/AuthenticationError.h"

namespace vx {

LoginTransaction::LoginTransaction(QUrl redirectURL, std::optional<QString> state,
                                   std::shared_ptr<WebAuthUserAgent> userAgent, std::shared_ptr<const OAuth2Grant> handler,
                                   std::shared_ptr<const Logger> logger, LoginCallback callback)
    : userAgent_(std::move(userAgent))
    , redirectURL_(std::move(redirectURL))
    , state_(std::move(state))
    , handler_(std::move(handler))
    , logger_(std::move(logger))
    , callback_(std::move(callback))
{
}

bool LoginTransaction::resume(const QUrl& url)
{
    if (logger_)
        logger_->traceURL(url, QStringLiteral("Callback URL"));
    return handleCallbackURL(url);
}

void LoginTransaction::cancel()
{
    finishAndRelease(userAgent_, WebAuthError::userCancelled());
}

bool LoginTransaction::handleCallbackURL(const QUrl& url)
{
    const auto invalid = [&] {
        // Error texts reach logs and screens: the authorization code stays out of them.
        finishAndRelease(userAgent_,
                         WebAuthError::unknown(QStringLiteral("Invalid callback URL: ") + trace::redactURL(url)));
        return false;
    };
    if (!url.isValid())
        return invalid();
    const QMap<QString, QString> values = handler_->values(url);
    if (state_) {
        const auto state = values.constFind(QStringLiteral("state"));
        if (state == values.constEnd() || *state != *state_)
            return invalid();
    }

    if (values.contains(QStringLiteral("error"))) {
        Json info = Json::object();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            info[it.key().toStdString()] = it.value().toStdString();
        const AuthenticationError error(ErrorInfo(std::move(info)), 302);
        finishAndRelease(userAgent_, WebAuthError::other(std::make_exception_ptr(error)));
        return true;
    }

    finishAndRelease(userAgent_, std::nullopt);
    handler_->credentials(values, callback_);
    return true;
}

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
