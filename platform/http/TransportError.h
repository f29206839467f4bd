#pragma once

#include "core/runtime/Error.h"

namespace vx::http {

// A request that could not be sent or answered: no connection, a time-out, a cancellation,
// a connection lost in the middle of a body. The text is the network layer's description.
class TransportError : public Error {
public:
    enum class Code {
        badURL,
        cannotFindHost,
        cannotConnect,
        notConnectedToInternet,
        timedOut,
        cancelled,
        connectionLost,
        secureConnectionFailed,
        other,
    };

    TransportError(Code code, QString description) : Error(std::move(description)), code_(code) {}

    Code code() const noexcept { return code_; }

    // The failures that mean the network or the host could not be reached at all.
    bool isNetworkUnavailable() const noexcept
    {
        switch (code_) {
        case Code::cannotFindHost:
        case Code::cannotConnect:
        case Code::notConnectedToInternet:
        case Code::timedOut:
        case Code::connectionLost:
            return true;
        default:
            return false;
        }
    }

private:
    Code code_;
};

} // namespace vx::http
