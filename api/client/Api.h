#pragma once

// The hand-written frame around the server API's typed client: the one shared client, the
// two shared errors of the wrappers and the convention that every wrapper follows.

#include "api/client/Client.h"
#include "api/client/WrapperError.h"
#include "core/runtime/Async.h"
#include "core/runtime/Error.h"
#include "core/runtime/Executor.h"
#include "core/runtime/ScopedInstall.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace vx::API {

// The one client of the process, built on first use (safe against concurrent first calls)
// and never replaced: the server origin, the transport over the network, and the
// middlewares AuthenticationMiddleware, UpdateCheckMiddleware, InstallationIdMiddleware, in
// this order.
const Client& client();
// The same client, for those that are handed the client they use (the chat engine).
std::shared_ptr<const APIProtocol> sharedClient();

// Where the bearer token of every request comes from (the application installs the sign-in
// state's, tests their own). Looked up and called on the main thread when a request asks; it
// may renew the credentials first, and fails when there are none. Without one, every request
// fails before it is sent.
using AccessTokenProvider = std::function<QCoro::Task<QString>()>;

// An installed provider stays while the guard lives, then the one it replaced is back: a
// provider that reads a scoped object is never asked after the scope ends. Main thread only.
using AccessTokenProviderInstall = ScopedInstall;

AccessTokenProviderInstall installAccessTokenProvider(AccessTokenProvider provider);

// The updater's user-initiated check, started on the main thread for every answer with
// status 424. Until one is installed (the updater has no controller yet), nothing happens.
using UpdateCheck = std::function<void()>;
void installUpdateCheck(UpdateCheck check);

// The background executor on which the wrappers do their work, off the caller's thread.
Executor& backgroundExecutor();

// An answer with a status that the operation does not document. Text: "HTTP " + code.
class UndocumentedError : public Error {
public:
    explicit UndocumentedError(qint64 code);
    qint64 code() const noexcept { return code_; }

private:
    qint64 code_;
};

enum class CaselessErrorCase { unknown };

// The error of the wrappers whose operations document no refusal: its only case, unknown,
// carries the underlying error. Text: "Error: " + the underlying error's text.
class CaselessError : public WrapperError<CaselessErrorCase> {
public:
    static CaselessError unknown(std::exception_ptr underlying) { return CaselessError(std::move(underlying)); }

private:
    using WrapperError::WrapperError;
};

// The wrapper convention. Runs `work` (returning a QCoro::Task) on the background executor
// and resumes the caller where it was. An error that already is ErrorType leaves unchanged;
// any other is wrapped as ErrorType::unknown, so a wrapper never wraps its own error twice.
template <typename ErrorType, typename Work>
auto wrapped(Work work) -> QCoro::Task<typename vx::detail::TaskValue<std::invoke_result_t<Work&>>::type>
{
    using Result = typename vx::detail::TaskValue<std::invoke_result_t<Work&>>::type;
    return runOn(backgroundExecutor(), [work = std::move(work)]() mutable -> QCoro::Task<Result> {
        std::exception_ptr failure;
        try {
            co_return co_await work();
        } catch (const ErrorType&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        throw ErrorType::unknown(failure);
    });
}

// Fails a wrapper with its unknown case carrying UndocumentedError(status).
template <typename ErrorType>
[[noreturn]] void failUndocumented(qint64 status)
{
    throw ErrorType::unknown(std::make_exception_ptr(UndocumentedError(status)));
}

} // namespace vx::API
