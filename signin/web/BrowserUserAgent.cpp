#include "signin/web/BrowserUserAgent.h"

#include "core/runtime/Scheduler.h"
#include "platform/webauth/WebAuthSessionError.h"
#include "signin/errors/SignInError.h"
#include "signin/web/Transactions.h"

namespace vx {
namespace {

bool isCanceledLogin(const std::exception_ptr& error)
{
    return failureIs<WebAuthSessionError>(error, [](const WebAuthSessionError& failure) {
        return failure.kind() == WebAuthSessionError::Kind::canceledLogin;
    });
}

} // namespace

BrowserUserAgent::BrowserUserAgent(const QUrl& url, const QUrl& redirectURL, bool ephemeralSession,
                                   const QMap<QString, QString>& headers, WebAuthResultCallback callback,
                                   WebAuthenticator& authenticator, Scheduler& scheduler, Milliseconds timeout)
    : callback_(std::move(callback))
    , scheduler_(scheduler)
    , timeout_(timeout)
{
    (void)ephemeralSession;
    (void)headers;
    // The session ends before this agent does, so it never calls a dead one.
    session_ =
        authenticator.makeSession(url, redirectURL, [this](std::optional<QUrl> callbackURL, std::exception_ptr error) {
            sessionCompleted(std::move(callbackURL), std::move(error));
        });
}

BrowserUserAgent::~BrowserUserAgent()
{
    if (session_)
        session_->cancel();
}

WebAuthUserAgentProvider BrowserUserAgent::provider(const QUrl& redirectURL, bool ephemeralSession,
                                                    const QMap<QString, QString>& headers, WebAuthenticator& authenticator,
                                                    Scheduler& scheduler, Milliseconds timeout)
{
    return [=, &authenticator, &scheduler](const QUrl& url, WebAuthResultCallback completion) {
        return std::make_shared<BrowserUserAgent>(url, redirectURL, ephemeralSession, headers, std::move(completion),
                                                  authenticator, scheduler, timeout);
    };
}

void BrowserUserAgent::start()
{
    if (finished_)
        return;
    const std::weak_ptr<BrowserUserAgent> weak = weak_from_this();
    timer_ = scheduler_.schedule(timeout_, [weak] {
        if (const auto agent = weak.lock())
            agent->finish(
                WebAuthError::other(std::make_exception_ptr(WebAuthSessionError(WebAuthSessionError::Kind::timedOut))));
    });
    session_->start();
}

void BrowserUserAgent::finish(const WebAuthResult& result)
{
    if (finished_)
        return;
    finished_ = true;
    timer_.cancel();
    session_->cancel();
    callback_(result);
}

void BrowserUserAgent::sessionCompleted(std::optional<QUrl> callbackURL, std::exception_ptr error)
{
    if (finished_)
        return;
    // The transaction may drop its last reference to this agent while it finishes it.
    const auto self = weak_from_this().lock();
    if (callbackURL && !error) {
        TransactionStore::shared().resume(*callbackURL);
        return;
    }
    // The session has ended by itself here; finishing it again is harmless.
    if (error)
        finish(isCanceledLogin(error) ? WebAuthError::userCancelled() : WebAuthError::other(error));
    else
        finish(WebAuthError::unknown(QStringLiteral("ASWebAuthenticationSession failed")));
}

} // namespace vx
