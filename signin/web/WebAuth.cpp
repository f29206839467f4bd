#include "signin/web/WebAuth.h"

#include "core/runtime/Async.h"
#include "signin/web/CallbackAwaiter.h"

namespace vx {

// g++ 12 may destroy a temporary with a non-trivial destructor twice when it is part of a
// co_await expression: awaiters and lambdas with captures are named first.

QCoro::Task<Credentials> WebAuth::start()
{
    const auto signIn = [this]() -> QCoro::Task<LoginResult> {
        CallbackAwaiter<LoginResult> awaiter([this](LoginCallback callback) { start(std::move(callback)); });
        co_return co_await awaiter;
    };
    LoginResult result = co_await runOn(Executor::main(), signIn);
    if (auto* error = std::get_if<WebAuthError>(&result))
        throw std::move(*error);
    co_return std::get<Credentials>(std::move(result));
}

QCoro::Task<void> WebAuth::clearSession(const QString& sessionId)
{
    const auto signOut = [this, &sessionId]() -> QCoro::Task<WebAuthResult> {
        CallbackAwaiter<WebAuthResult> awaiter(
            [this, &sessionId](WebAuthResultCallback callback) { clearSession(sessionId, std::move(callback)); });
        co_return co_await awaiter;
    };
    const WebAuthResult result = co_await runOn(Executor::main(), signOut);
    if (result)
        throw *result;
}

} // namespace vx
