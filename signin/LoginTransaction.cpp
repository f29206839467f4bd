#include "signin/LoginTransaction.h"

#include "signin/AuthenticationError.h"

namespace vx {

LoginTransaction::LoginTransaction(QUrl redirectURL, std::optional<QString> state,
                                   std::shared_ptr<WebAuthUserAgent> userAgent,
                                   std::shared_ptr<const OAuth2Grant> handler, std::shared_ptr<const Logger> logger,
                                   LoginCallback callback)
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
        finishAndRelease(userAgent_,
                         WebAuthError::unknown(QStringLiteral("Invalid callback URL: ") + url.toString(QUrl::FullyEncoded)));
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

} // namespace vx
