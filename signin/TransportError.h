#pragma once

#include "core/runtime/Error.h"

#include <QNetworkReply>

namespace vx {

// A request that got no HTTP answer: the connection could not be made or broke, it timed
// out, or TLS failed.
class TransportError : public Error {
public:
    enum class Kind { cannotFindHost, cannotConnectToHost, networkConnectionLost, timedOut,
                      notConnectedToInternet, secureConnectionFailed, cancelled, other };

    TransportError(Kind kind, QString description);

    Kind kind() const noexcept { return kind_; }
    // The failures that mean the network or the host could not be reached at all.
    bool isNetworkUnavailable() const noexcept;

    static Kind kindOf(QNetworkReply::NetworkError error);

private:
    Kind kind_;
};

} // namespace vx
