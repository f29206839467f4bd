#include "signin/NetworkSession.h"

#include "signin/TransportError.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>

namespace vx {
namespace {

// One manager per thread; a thread's manager is deleted when the thread ends.
QNetworkAccessManager* managerForThisThread()
{
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return managers.localData();
}

struct LaterDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// Qt numbers connection and proxy errors below 200; the other errors with an HTTP status are
// answers (an error status, or a body cut short after its head, which is a transport failure).
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return code > 0 && code < 200;
}

} // namespace

NetworkSession::NetworkSession() = default;

std::shared_ptr<NetworkSession> NetworkSession::shared()
{
    static const auto session = std::make_shared<NetworkSession>();
    return session;
}

QCoro::Task<NetworkSession::Exchange> NetworkSession::send(URLRequest request) const
{
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : additionalHeaders_)
        networkRequest.setRawHeader(name, value);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(int(transferTimeout_.count()));
    // Redirects are answers like any other status: a token request is never replayed
    // somewhere else.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkAccessManager* manager = managerForThisThread();
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        request.body ? manager->sendCustomRequest(networkRequest, request.method, *request.body)
                     : manager->sendCustomRequest(networkRequest, request.method));
    co_await reply.get();

    Exchange exchange;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && (isConnectionFailure(error) || !status.isValid())) {
        // Nobody aborts these replies, so a cancelled one ran out of time.
        const auto kind = error == QNetworkReply::OperationCanceledError ? TransportError::Kind::timedOut
                                                                          : TransportError::kindOf(error);
        const QString text = kind == TransportError::Kind::timedOut ? QStringLiteral("The request timed out.")
                                                                    : reply->errorString();
        exchange.transportError = std::make_exception_ptr(TransportError(kind, text));
        if (status.isValid())
            exchange.response = HttpResponse{status.toInt(), reply->url(), reply->rawHeaderPairs()};
        co_return exchange;
    }
    if (status.isValid())
        exchange.response = HttpResponse{status.toInt(), reply->url(), reply->rawHeaderPairs()};
    exchange.body = reply->readAll();
    co_return exchange;
}

} // namespace vx
