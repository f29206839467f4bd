#pragma once

#include "platform/http/ClientTransport.h"
#include "core/runtime/Executor.h"
#include "core/runtime/Timer.h"

#include <chrono>
#include <memory>

namespace vx {
class Actor;
}

namespace vx::http {

// The transport over Qt's network access manager. Response bodies are streamed: send()
// returns when the head has arrived and the body goes on arriving, readable from any
// executor. A request fails with a TransportError when the network stays silent for the idle
// time-out (while waiting for the head or for more of the body). Redirects are followed
// only within the same origin, so the bearer token never travels to another host, or not at all.
class NetworkTransport final : public ClientTransport {
public:
    struct Options {
        // The longest silence while waiting for data.
        std::chrono::milliseconds idleTimeout{60000};
        // Time source of the idle time-out (virtual time in tests); Scheduler::system() if null.
        Scheduler* scheduler = nullptr;
        // Where the network work runs (an event-loop thread); a private actor if null.
        Executor* executor = nullptr;
        // Whether redirects within the origin are followed; when not, a redirect is an answer
        // like any other status.
        bool followsRedirects = true;
    };

    explicit NetworkTransport(Options options);
    NetworkTransport() : NetworkTransport(Options{}) {}
    ~NetworkTransport() override;

    QCoro::Task<ResponseWithBody> send(Request request, std::optional<Body> body, QUrl baseURL,
                                       QString operationId) override;

    // The server URL's path followed by the request's path (and its query), or an invalid URL.
    static QUrl requestURL(const QUrl& baseURL, const QByteArray& path);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace vx::http
