#pragma once

#include "signin/HttpResponse.h"
#include "signin/URLRequest.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace vx {

// The HTTP session of the sign-in client, over QNetworkAccessManager. Each calling thread
// (the GUI thread or an actor) sends on a manager of its own, so a request runs and
// finishes on the executor that started it and never blocks another one. TLS certificates
// are always verified.
class NetworkSession {
public:
    // The outcome of one exchange: a response (with its body), or a transport error.
    struct Exchange {
        std::optional<HttpResponse> response;
        QByteArray body;
        std::exception_ptr transportError; // a TransportError
    };

    NetworkSession();

    // The session of the application's sign-in clients.
    static std::shared_ptr<NetworkSession> shared();

    // Header fields the session adds to every request (none unless set).
    const QList<QPair<QByteArray, QByteArray>>& additionalHeaders() const { return additionalHeaders_; }
    void setAdditionalHeaders(QList<QPair<QByteArray, QByteArray>> headers) { additionalHeaders_ = std::move(headers); }

    // A request that receives nothing for this long fails as timed out (60 s by default).
    std::chrono::milliseconds transferTimeout() const { return transferTimeout_; }
    void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout_ = timeout; }

    // Sends the request on the calling thread's manager; the caller must be on the GUI
    // thread or an actor.
    QCoro::Task<Exchange> send(URLRequest request) const;

private:
    QList<QPair<QByteArray, QByteArray>> additionalHeaders_;
    std::chrono::milliseconds transferTimeout_{60000};
};

} // namespace vx
