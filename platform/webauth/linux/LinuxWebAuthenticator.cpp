#include "platform/webauth/linux/LinuxWebAuthenticator.h"

#include "platform/webauth/RedirectHandoff.h"
#include "platform/webauth/WebAuthSessionError.h"
#include "platform/webauth/linux/LoopbackRedirectListener.h"
#include "platform/webauth/linux/RedirectHandoffServer.h"

#include <QDesktopServices>
#include <QUrlQuery>

#include <functional>

namespace vx {
namespace {

class LinuxWebAuthSession final : public WebAuthSession {
public:
    LinuxWebAuthSession(QUrl pageURL, QUrl redirectURL, Completion completion, LinuxWebAuthenticator::UrlOpener opener,
                        QString handoffSocketPath)
        : pageURL_(std::move(pageURL))
        , redirectURL_(std::move(redirectURL))
        , completion_(std::move(completion))
        , opener_(std::move(opener))
        , handoffSocketPath_(std::move(handoffSocketPath))
    {
    }

    ~LinuxWebAuthSession() override { delete receiver_; }

    void start() override
    {
        if (started_)
            return;
        started_ = true;
        if (!prepareReceiver())
            return;
        if (!opener_(pageURL_)) {
            stopReceiving();
            finishLater(WebAuthSessionError(WebAuthSessionError::Kind::cannotOpenBrowser));
        }
    }

    void cancel() override
    {
        ended_ = true;
        stopReceiving();
    }

private:
    bool prepareReceiver()
    {
        const QString scheme = redirectURL_.scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            if (!LoopbackRedirectListener::canReceive(redirectURL_)) {
                finishLater(WebAuthSessionError(WebAuthSessionError::Kind::unsupportedRedirect));
                return false;
            }
            auto* listener = new LoopbackRedirectListener(redirectURL_);
            // Only the browser coming back from this page carries its state.
            const QUrlQuery page(pageURL_);
            if (page.hasQueryItem(QStringLiteral("state")))
                listener->setExpectedState(page.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
            return receiveWith(listener);
        }
        if (scheme.isEmpty()) {
            finishLater(WebAuthSessionError(WebAuthSessionError::Kind::unsupportedRedirect));
            return false;
        }
        return receiveWith(new RedirectHandoffServer(scheme, handoffSocketPath_));
    }

    // Either receiver: listen(reason), close() and the redirected(url) signal.
    template <typename Receiver>
    bool receiveWith(Receiver* receiver)
    {
        receiver_ = receiver;
        closeReceiver_ = [receiver] { receiver->close(); };
        QObject::connect(receiver, &Receiver::redirected, receiver, [this](const QUrl& url) { finish(url, nullptr); });
        QString reason;
        if (receiver->listen(&reason))
            return true;
        finishLater(WebAuthSessionError(WebAuthSessionError::Kind::cannotReceiveRedirect, reason));
        return false;
    }

    void stopReceiving()
    {
        if (!receiver_)
            return;
        // The receiver may be the one calling; it goes on a later turn.
        receiver_->disconnect();
        closeReceiver_();
        receiver_->deleteLater();
        receiver_ = nullptr;
    }

    void finish(std::optional<QUrl> url, std::exception_ptr error)
    {
        if (ended_)
            return;
        ended_ = true;
        stopReceiving();
        // A copy: the completion may destroy this session.
        const Completion completion = completion_;
        completion(std::move(url), std::move(error));
    }

    // Failures found while starting reach the completion on a later turn, never inside start().
    void finishLater(const WebAuthSessionError& error)
    {
        const auto failure = std::make_exception_ptr(error);
        QMetaObject::invokeMethod(&context_, [this, failure] { finish(std::nullopt, failure); }, Qt::QueuedConnection);
    }

    QUrl pageURL_;
    QUrl redirectURL_;
    Completion completion_;
    LinuxWebAuthenticator::UrlOpener opener_;
    QString handoffSocketPath_;
    QObject context_; // queued calls die with the session
    QObject* receiver_ = nullptr;
    std::function<void()> closeReceiver_;
    bool started_ = false;
    bool ended_ = false;
};

} // namespace

LinuxWebAuthenticator::LinuxWebAuthenticator(UrlOpener opener, QString handoffSocketPath)
    : opener_(opener ? std::move(opener) : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }))
    , handoffSocketPath_(handoffSocketPath.isEmpty() ? redirectHandoffSocketPath() : std::move(handoffSocketPath))
{
}

std::unique_ptr<WebAuthSession> LinuxWebAuthenticator::makeSession(const QUrl& pageURL, const QUrl& redirectURL,
                                                                   WebAuthSession::Completion completion)
{
    return std::make_unique<LinuxWebAuthSession>(pageURL, redirectURL, std::move(completion), opener_,
                                                 handoffSocketPath_);
}

WebAuthenticator& WebAuthenticator::shared()
{
    static LinuxWebAuthenticator authenticator;
    return authenticator;
}

} // namespace vx
