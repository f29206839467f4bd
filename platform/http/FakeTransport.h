#pragma once

#include "platform/http/ClientTransport.h"

#include <QByteArray>

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

namespace vx::http {

// An in-memory transport for tests: records what is sent and answers from a queue of
// responses or failures, then from the handler, else with 404.
class FakeTransport final : public ClientTransport {
public:
    struct Sent {
        Request request;
        std::optional<QByteArray> body;
        QUrl baseURL;
        QString operationId;
    };
    using Handler = std::function<ResponseWithBody(const Sent&)>;

    void enqueue(ResponseWithBody response);
    void enqueue(int status, HeaderFields fields = {}, std::optional<QByteArray> body = std::nullopt);
    void enqueueFailure(std::exception_ptr error);
    void setHandler(Handler handler);

    std::vector<Sent> sent() const;

    QCoro::Task<ResponseWithBody> send(Request request, std::optional<Body> body, QUrl baseURL,
                                       QString operationId) override;

private:
    mutable std::mutex mutex_;
    std::deque<std::variant<ResponseWithBody, std::exception_ptr>> queue_;
    Handler handler_;
    std::vector<Sent> sent_;
};

} // namespace vx::http
