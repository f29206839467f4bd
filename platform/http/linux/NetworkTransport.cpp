#include "platform/http/linux/NetworkTransport.h"

#include "core/config/BundleIdentifier.h"
#include "core/runtime/Scheduler.h"
#include "platform/http/TransportError.h"
#include "core/runtime/Actor.h"
#include "core/runtime/Async.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <coroutine>
#include <mutex>

namespace vx::http {

namespace {
struct Exchange;
}

// Where cancellations of abandoned bodies are posted; closed when the transport goes.
struct CancelGate {
    std::mutex mutex;
    Executor* executor = nullptr;

    void post(std::function<void()> job)
    {
        std::lock_guard lock(mutex);
        if (executor)
            executor->post(std::move(job));
    }
};

struct NetworkTransport::Shared {
    std::chrono::milliseconds idleTimeout{60000};
    bool followsRedirects = true;
    Scheduler* scheduler = nullptr;
    Executor* executor = nullptr;
    std::unique_ptr<Actor> ownActor;
    std::shared_ptr<CancelGate> gate = std::make_shared<CancelGate>();
    // These live on the executor's thread.
    std::unique_ptr<QNetworkAccessManager> network;
    std::vector<std::weak_ptr<Exchange>> inFlight;
};

namespace {

TransportError::Code codeOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return TransportError::Code::cannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return TransportError::Code::cannotConnect;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return TransportError::Code::notConnectedToInternet;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return TransportError::Code::timedOut;
    case QNetworkReply::OperationCanceledError:
        return TransportError::Code::cancelled;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return TransportError::Code::connectionLost;
    case QNetworkReply::SslHandshakeFailedError:
        return TransportError::Code::secureConnectionFailed;
    default:
        return TransportError::Code::other;
    }
}

// Qt reports statuses of 4xx and 5xx as reply errors; for us they are answers.
bool isHTTPStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError
            && error != QNetworkReply::ContentReSendError)
           || error == QNetworkReply::ProtocolInvalidOperationError
           || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

bool isFollowedRedirect(int status, QNetworkReply* reply)
{
    return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
           && reply->hasRawHeader("Location") && !reply->isFinished();
}

// One request in flight. Lives on the network thread; the body's reader may be elsewhere.
struct Exchange : std::enable_shared_from_this<Exchange> {
    // The transport outlives its exchanges: it abandons those still in flight when it goes.
    NetworkTransport::Shared* transport = nullptr;
    QPointer<QNetworkReply> reply;
    bool isHead = false;

    std::optional<ResponseWithBody> head;
    std::exception_ptr headError;
    std::coroutine_handle<> headWaiter;

    std::shared_ptr<BodyWriter> writer;
    std::optional<qint64> expectedLength;
    qint64 received = 0;

    TimerHandle idleTimer;
    TimePoint lastActivity;
    bool timedOut = false;
    bool done = false;

    Scheduler& scheduler() const { return transport->scheduler ? *transport->scheduler : Scheduler::system(); }

    void touch() { lastActivity = scheduler().now(); }

    void armIdleTimer(std::chrono::milliseconds delay)
    {
        std::weak_ptr<Exchange> weak = weak_from_this();
        idleTimer = scheduler().schedule(delay, [weak] {
            if (auto self = weak.lock())
                self->idleTimerFired();
        });
    }

    void idleTimerFired()
    {
        if (done)
            return;
        const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - lastActivity);
        if (silent < transport->idleTimeout) {
            armIdleTimer(transport->idleTimeout - silent);
            return;
        }
        timedOut = true;
        if (reply)
            reply->abort();
    }

    void resumeHeadWaiter()
    {
        if (auto waiting = std::exchange(headWaiter, {}))
            transport->executor->post([waiting] { waiting.resume(); });
    }

    TransportError failure() const
    {
        if (timedOut)
            return TransportError(TransportError::Code::timedOut, QStringLiteral("The request timed out."));
        if (!reply)
            return TransportError(TransportError::Code::cancelled, QStringLiteral("cancelled"));
        return TransportError(codeOf(reply->error()), reply->errorString());
    }

    void onMetaData()
    {
        touch();
        if (head || headError || !reply)
            return;
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttribute.isValid())
            return;
        const int status = statusAttribute.toInt();
        if (transport->followsRedirects && isFollowedRedirect(status, reply))
            return;

        Response response;
        response.status = status;
        for (const auto& [name, value] : reply->rawHeaderPairs())
            response.headerFields.append(name, value);

        std::optional<Body> body;
        if (!isHead) {
            const auto contentLength = response.headerFields.value("Content-Length");
            bool ok = false;
            const qint64 length = contentLength ? contentLength->trimmed().toLongLong(&ok) : 0;
            // A compressed body is decoded on the way in, so its declared length does not apply.
            if (ok && length >= 0 && !response.headerFields.contains("Content-Encoding"))
                expectedLength = length;
            auto [stream, streamWriter] = Body::makeStream(expectedLength);
            writer = streamWriter;
            std::weak_ptr<Exchange> weak = weak_from_this();
            writer->setOnCancel([weak, gate = transport->gate] {
                // The reader let go of the body: stop the transfer, on the network thread.
                gate->post([weak] {
                    if (auto self = weak.lock(); self && self->reply && !self->done)
                        self->reply->abort();
                });
            });
            body = std::move(stream);
        }
        head = ResponseWithBody{std::move(response), std::move(body)};
        resumeHeadWaiter();
        onData();
    }

    void onData()
    {
        touch();
        if (!head || !reply)
            return;
        const QByteArray bytes = reply->readAll();
        if (bytes.isEmpty() || !writer)
            return;
        received += bytes.size();
        writer->write(bytes);
    }

    // The transport is going away: end the exchange as cancelled, now.
    void abandon()
    {
        if (done)
            return;
        done = true;
        idleTimer.cancel();
        if (reply)
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
        const auto cancelled =
            std::make_exception_ptr(TransportError(TransportError::Code::cancelled, QStringLiteral("cancelled")));
        if (!head) {
            headError = cancelled;
            if (auto waiting = std::exchange(headWaiter, {}))
                waiting.resume();
        } else if (writer) {
            writer->fail(cancelled);
        }
    }

    void onFinished()
    {
        if (done)
            return;
        onMetaData();
        onData();
        done = true;
        idleTimer.cancel();

        const QNetworkReply::NetworkError error = reply ? reply->error() : QNetworkReply::OperationCanceledError;
        const bool failed = timedOut || (error != QNetworkReply::NoError && !(head && isHTTPStatusError(error)));
        if (!head) {
            headError = std::make_exception_ptr(
                failed ? failure()
                       : TransportError(TransportError::Code::other, QStringLiteral("The server sent no response.")));
            resumeHeadWaiter();
        } else if (writer) {
            if (failed) {
                writer->fail(std::make_exception_ptr(failure()));
            } else if (expectedLength && received < *expectedLength) {
                writer->fail(std::make_exception_ptr(TransportError(TransportError::Code::connectionLost,
                                                                    QStringLiteral("The network connection was lost."))));
            } else {
                writer->finish();
            }
        }
        if (reply)
            reply->deleteLater();
    }
};

struct HeadArrival {
    std::shared_ptr<Exchange> exchange;
    bool await_ready() const { return exchange->head || exchange->headError; }
    void await_suspend(std::coroutine_handle<> waiting) { exchange->headWaiter = waiting; }
    ResponseWithBody await_resume() const
    {
        if (exchange->headError)
            std::rethrow_exception(exchange->headError);
        return *exchange->head;
    }
};

QCoro::Task<ResponseWithBody> start(NetworkTransport::Shared* transport, QNetworkRequest request, QByteArray method,
                                    std::optional<QByteArray> payload)
{
    if (!transport->network)
        transport->network = std::make_unique<QNetworkAccessManager>();

    auto exchange = std::make_shared<Exchange>();
    exchange->transport = transport;
    exchange->isHead = method == "HEAD";
    QNetworkReply* reply = payload ? transport->network->sendCustomRequest(request, method, *payload)
                                   : transport->network->sendCustomRequest(request, method);
    exchange->reply = reply;
    std::erase_if(transport->inFlight, [](const std::weak_ptr<Exchange>& e) { return e.expired(); });
    transport->inFlight.push_back(exchange);
    exchange->touch();
    exchange->armIdleTimer(transport->idleTimeout);

    // The reply keeps the exchange alive until it finishes.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange] { exchange->onMetaData(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange] { exchange->onData(); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [exchange] { exchange->touch(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange] { exchange->onFinished(); });

    // Named: g++ 12 destroys an awaiter temporary twice.
    HeadArrival arrival{exchange};
    co_return co_await arrival;
}

} // namespace

NetworkTransport::NetworkTransport(Options options) : shared_(std::make_shared<Shared>())
{
    shared_->idleTimeout = options.idleTimeout;
    shared_->followsRedirects = options.followsRedirects;
    shared_->scheduler = options.scheduler;
    if (options.executor) {
        shared_->executor = options.executor;
    } else {
        shared_->ownActor = std::make_unique<Actor>(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".network"));
        shared_->executor = shared_->ownActor.get();
    }
    shared_->gate->executor = shared_->executor;
}

NetworkTransport::~NetworkTransport()
{
    {
        std::lock_guard lock(shared_->gate->mutex);
        shared_->gate->executor = nullptr;
    }
    Shared* shared = shared_.get();
    auto teardown = [shared] {
        for (const auto& weak : shared->inFlight) {
            if (auto exchange = weak.lock())
                exchange->abandon();
        }
        shared->inFlight.clear();
        shared->network.reset();
    };
    if (shared->ownActor) {
        shared->ownActor->runBlocking(teardown);
    } else {
        Q_ASSERT_X(shared->executor->isCurrent(), "NetworkTransport",
                   "a transport on a shared executor must be destroyed on that executor's thread");
        teardown();
    }
}

QUrl NetworkTransport::requestURL(const QUrl& baseURL, const QByteArray& path)
{
    if (!baseURL.isValid() || baseURL.isRelative())
        return {};
    QByteArray encoded = baseURL.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Join without doubling the slash when the server URL ends with one.
    if (encoded.endsWith('/') && path.startsWith('/'))
        encoded.chop(1);
    encoded += path;
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

namespace {

// Qt removes "." and ".." segments (also written %2E) before sending, which would send the
// request to another path; such a path is refused instead.
bool hasDotSegment(const QByteArray& path)
{
    const QByteArray withoutQuery = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    for (const QByteArray& segment : withoutQuery.split('/')) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(segment);
        if (decoded == "." || decoded == "..")
            return true;
    }
    return false;
}

} // namespace

QCoro::Task<ResponseWithBody> NetworkTransport::send(Request request, std::optional<Body> body, QUrl baseURL,
                                                     QString operationId)
{
    Q_UNUSED(operationId);
    const QUrl url = requestURL(baseURL, request.path);
    if (!url.isValid())
        throw TransportError(TransportError::Code::badURL, QStringLiteral("unsupported URL"));
    if (hasDotSegment(request.path)) {
        throw TransportError(TransportError::Code::badURL,
                             QStringLiteral("unsupported URL: the path has a \".\" or \"..\" segment"));
    }

    std::optional<QByteArray> payload;
    if (body)
        payload = co_await body->collect();

    QNetworkRequest networkRequest(url);
    for (const auto& [name, value] : request.headerFields.fields())
        networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, shared_->followsRedirects
                                                                              ? QNetworkRequest::SameOriginRedirectPolicy
                                                                              : QNetworkRequest::ManualRedirectPolicy);

    Shared* shared = shared_.get();
    // Named, not a temporary inside co_await: g++ 12 destroys such a closure twice.
    auto work = [shared, networkRequest, method = request.method, payload] {
        return start(shared, networkRequest, method, payload);
    };
    co_return co_await runOn(*shared->executor, std::move(work));
}

} // namespace vx::http
