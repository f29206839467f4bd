#include "signin/WebAuth.h"

#include "platform/runtime/Async.h"
#include "signin/CallbackAwaiter.h"

namespace vx {

QCoro::Task<Credentials> WebAuth::start()
{
    LoginResult result = co_await runOn(Executor::main(), [this]() -> QCoro::Task<LoginResult> {
        co_return co_await CallbackAwaiter<LoginResult>([this](LoginCallback callback) { start(std::move(callback)); });
    });
    if (auto* error = std::get_if<WebAuthError>(&result))
        throw std::move(*error);
    co_return std::get<Credentials>(std::move(result));
}

QCoro::Task<void> WebAuth::clearSession(const QString& sessionId)
{
    const WebAuthResult result = co_await runOn(Executor::main(), [this, sessionId]() -> QCoro::Task<WebAuthResult> {
        co_return co_await CallbackAwaiter<WebAuthResult>(
            [this, sessionId](WebAuthResultCallback callback) { clearSession(sessionId, std::move(callback)); });
    });
    if (result)
        throw *result;
}

} // namespace vx
