#include "platform/webauth/FakeWebAuthenticator.h"

#include "platform/webauth/WebAuthSessionError.h"

#include <QCoreApplication>

namespace vx {
namespace {

class FakeSession final : public WebAuthSession {
public:
    FakeSession(std::shared_ptr<FakeWebAuthenticator::SessionState> state, bool refuseToOpen,
                WebAuthenticator::PageNotOpenedHandler tell)
        : state_(std::move(state))
        , refuseToOpen_(refuseToOpen)
        , tell_(std::move(tell))
    {
    }

    void start() override
    {
        state_->started = true;
        if (!refuseToOpen_)
            return;
        std::weak_ptr<FakeWebAuthenticator::SessionState> weak = state_;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, tell = tell_] {
                const auto state = weak.lock();
                if (!state || state->cancelled || state->completed)
                    return;
                if (tell) {
                    state->waiting = std::make_unique<QObject>();
                    tell(state->pageURL, state->waiting.get());
                    return;
                }
                state->completed = true;
                state->completion(std::nullopt, std::make_exception_ptr(
                                                    WebAuthSessionError(WebAuthSessionError::Kind::cannotOpenBrowser)));
            },
            Qt::QueuedConnection);
    }

    void cancel() override
    {
        state_->cancelled = true;
        state_->waiting.reset();
    }

private:
    std::shared_ptr<FakeWebAuthenticator::SessionState> state_;
    bool refuseToOpen_;
    WebAuthenticator::PageNotOpenedHandler tell_;
};

} // namespace

std::unique_ptr<WebAuthSession> FakeWebAuthenticator::makeSession(const QUrl& pageURL, const QUrl& redirectURL,
                                                                  WebAuthSession::Completion completion)
{
    auto state = std::make_shared<SessionState>();
    state->pageURL = pageURL;
    state->redirectURL = redirectURL;
    state->completion = std::move(completion);
    sessions_.push_back(state);
    return std::make_unique<FakeSession>(std::move(state), refuseToOpen_, pageNotOpenedHandler());
}

std::shared_ptr<FakeWebAuthenticator::SessionState> FakeWebAuthenticator::latest() const
{
    return sessions_.empty() ? nullptr : sessions_.back();
}

bool FakeWebAuthenticator::isWaiting() const
{
    const auto state = latest();
    return state && state->started && !state->cancelled && !state->completed;
}

bool FakeWebAuthenticator::redirect(const QUrl& url)
{
    return complete(url, nullptr);
}

bool FakeWebAuthenticator::fail(std::exception_ptr error)
{
    return complete(std::nullopt, std::move(error));
}

bool FakeWebAuthenticator::endWithNothing()
{
    return complete(std::nullopt, nullptr);
}

bool FakeWebAuthenticator::complete(std::optional<QUrl> url, std::exception_ptr error)
{
    if (!isWaiting())
        return false;
    const auto state = latest();
    state->completed = true;
    state->waiting.reset();
    // A copy: the completion may make the next session.
    const auto completion = state->completion;
    completion(std::move(url), std::move(error));
    return true;
}

} // namespace vx
