#pragma once

#include "core/runtime/Error.h"

namespace vx::http {

// A request that could not be sent or answered: no connection, a time-out, a cancellation,
// a connection lost in the middle of a body. The text is the network layer's description.
class TransportError : public Error {
public:
    enum class Code { badURL, cannotConnect, timedOut, cancelled, connectionLost, secureConnectionFailed, other };

    TransportError(Code code, QString description) : Error(std::move(description)), code_(code) {}

    Code code() const noexcept { return code_; }

private:
    Code code_;
};

} // namespace vx::http
