#include "platform/http/FakeTransport.h"

namespace vx::http {

void FakeTransport::enqueue(ResponseWithBody response)
{
    std::lock_guard lock(mutex_);
    queue_.emplace_back(std::move(response));
}

void FakeTransport::enqueue(int status, HeaderFields fields, std::optional<QByteArray> body)
{
    std::optional<Body> streamed;
    if (body)
        streamed = Body::fromBytes(*body);
    enqueue(ResponseWithBody{Response{status, std::move(fields)}, std::move(streamed)});
}

void FakeTransport::enqueueFailure(std::exception_ptr error)
{
    std::lock_guard lock(mutex_);
    queue_.emplace_back(std::move(error));
}

void FakeTransport::setHandler(Handler handler)
{
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<FakeTransport::Sent> FakeTransport::sent() const
{
    std::lock_guard lock(mutex_);
    return sent_;
}

QCoro::Task<ResponseWithBody> FakeTransport::send(Request request, std::optional<Body> body, QUrl baseURL,
                                                  QString operationId)
{
    Sent sent{std::move(request), std::nullopt, std::move(baseURL), std::move(operationId)};
    if (body)
        sent.body = co_await body->collect();

    std::optional<std::variant<ResponseWithBody, std::exception_ptr>> next;
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        sent_.push_back(sent);
        if (!queue_.empty()) {
            next = std::move(queue_.front());
            queue_.pop_front();
        } else {
            handler = handler_;
        }
    }
    if (next) {
        if (auto* error = std::get_if<std::exception_ptr>(&*next))
            std::rethrow_exception(*error);
        co_return std::get<ResponseWithBody>(std::move(*next));
    }
    if (handler)
        co_return handler(sent);
    co_return ResponseWithBody{Response{404, {}}, std::nullopt};
}

} // namespace vx::http
