#include "platform/webauth/linux/LinuxWebAuthenticator.h"

#include "core/config/PrivateFolders.h"
#include "platform/webauth/RedirectHandoff.h"
#include "platform/webauth/WebAuthSessionError.h"
#include "platform/webauth/linux/LoopbackRedirectListener.h"
#include "platform/webauth/linux/RedirectHandoffServer.h"
#include "platform/webauth/linux/RedirectPage.h"

#include <QPointer>
#include <QProcess>
#include <QUrlQuery>

#include <functional>

namespace vx {
namespace {

class LinuxWebAuthSession final : public WebAuthSession {
public:
    LinuxWebAuthSession(QUrl pageURL, QUrl redirectURL, Completion completion, LinuxWebAuthenticator::UrlOpener opener,
                        QString handoffSocketPath, WebAuthenticator::PageNotOpenedHandler tell)
        : pageURL_(std::move(pageURL))
        , redirectURL_(std::move(redirectURL))
        , completion_(std::move(completion))
        , opener_(std::move(opener))
        , handoffSocketPath_(std::move(handoffSocketPath))
        , tell_(std::move(tell))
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
        // The browser gets a page of the user's own that leads on to the page: the page's
        // address never shows on a command line.
        page_ = RedirectPage::make(pageURL_, privateApplicationRunFolder());
        const QPointer<QObject> alive(&context_);
        const auto failed = [this, alive] {
            if (alive)
                QMetaObject::invokeMethod(
                    &context_, [this] { pageNotOpened(); }, Qt::QueuedConnection);
        };
        if (!page_) {
            failed();
            return;
        }
        opener_(page_->fileURL(), failed);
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

    // The user is told and may open the page by hand, so the session keeps waiting; without
    // anyone to tell, it ends.
    void pageNotOpened()
    {
        if (ended_ || waiting_)
            return;
        if (!tell_) {
            finish(std::nullopt, std::make_exception_ptr(WebAuthSessionError(WebAuthSessionError::Kind::cannotOpenBrowser)));
            return;
        }
        waiting_ = std::make_unique<QObject>();
        tell_(pageURL_, waiting_.get());
    }

    void stopReceiving()
    {
        page_.reset();
        waiting_.reset();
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
        QMetaObject::invokeMethod(
            &context_, [this, failure] { finish(std::nullopt, failure); }, Qt::QueuedConnection);
    }

    QUrl pageURL_;
    QUrl redirectURL_;
    Completion completion_;
    LinuxWebAuthenticator::UrlOpener opener_;
    QString handoffSocketPath_;
    WebAuthenticator::PageNotOpenedHandler tell_;
    std::unique_ptr<RedirectPage> page_;
    std::unique_ptr<QObject> waiting_; // while the user, told, may open the page by hand
    QObject context_;                  // queued calls die with the session
    QObject* receiver_ = nullptr;
    std::function<void()> closeReceiver_;
    bool started_ = false;
    bool ended_ = false;
};

void openWithDesktop(const QUrl& url, std::function<void()> failed)
{
    // xdg-open may wait for the browser it starts: the process outlives the session and goes
    // when it ends. What it or the browser prints is left out of the application's output.
    auto* process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded))});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const auto report = std::make_shared<std::function<void()>>(std::move(failed));
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // the end comes through finished
        (*report)();
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, report](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            (*report)();
        process->deleteLater();
    });
    process->start();
}

} // namespace

LinuxWebAuthenticator::LinuxWebAuthenticator(UrlOpener opener, QString handoffSocketPath)
    : opener_(opener ? std::move(opener) : UrlOpener(openWithDesktop))
    , handoffSocketPath_(handoffSocketPath.isEmpty() ? redirectHandoffSocketPath() : std::move(handoffSocketPath))
{
}

std::unique_ptr<WebAuthSession> LinuxWebAuthenticator::makeSession(const QUrl& pageURL, const QUrl& redirectURL,
                                                                   WebAuthSession::Completion completion)
{
    return std::make_unique<LinuxWebAuthSession>(pageURL, redirectURL, std::move(completion), opener_, handoffSocketPath_,
                                                 pageNotOpenedHandler());
}

WebAuthenticator& WebAuthenticator::shared()
{
    static LinuxWebAuthenticator authenticator;
    return authenticator;
}

} // namespace vx
