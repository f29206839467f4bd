#include "signin/TransportError.h"

namespace vx {

TransportError::TransportError(Kind kind, QString description)
    : Error(std::move(description))
    , kind_(kind)
{
}

bool TransportError::isNetworkUnavailable() const noexcept
{
    switch (kind_) {
    case Kind::cannotFindHost:
    case Kind::cannotConnectToHost:
    case Kind::networkConnectionLost:
    case Kind::timedOut:
    case Kind::notConnectedToInternet:
        return true;
    case Kind::secureConnectionFailed:
    case Kind::cancelled:
    case Kind::other:
        return false;
    }
    return false;
}

TransportError::Kind TransportError::kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return Kind::cannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return Kind::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return Kind::networkConnectionLost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return Kind::timedOut;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return Kind::notConnectedToInternet;
    case QNetworkReply::SslHandshakeFailedError:
        return Kind::secureConnectionFailed;
    case QNetworkReply::OperationCanceledError:
        return Kind::cancelled;
    default:
        return Kind::other;
    }
}

} // namespace vx
