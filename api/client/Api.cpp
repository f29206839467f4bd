#include "api/client/Api.h"

#include "api/middleware/Middlewares.h"
#include "core/config/Constants.h"
#include "core/config/BundleIdentifier.h"
#include "platform/http/linux/NetworkTransport.h"
#include "core/runtime/Actor.h"

#include <mutex>
#include <utility>

namespace vx::API {
namespace {

std::mutex installedMutex;
AccessTokenProvider installedTokenProvider;
UpdateCheck installedUpdateCheck;

QCoro::Task<QString> sharedBearerToken()
{
    // The sign-in state lives on the main thread; come back here afterwards. The provider is
    // looked up there, where installs end, so one whose scope has ended is never called.
    // Named, not a temporary inside co_await: g++ 12 destroys such a closure twice.
    auto askProvider = []() -> QCoro::Task<QString> {
        AccessTokenProvider provider;
        {
            std::lock_guard lock(installedMutex);
            provider = installedTokenProvider;
        }
        if (!provider)
            throw Error(QStringLiteral("No source of access tokens is installed."));
        co_return co_await provider();
    };
    co_return co_await runOn(Executor::main(), std::move(askProvider));
}

void startSharedUpdateCheck()
{
    UpdateCheck check;
    {
        std::lock_guard lock(installedMutex);
        check = installedUpdateCheck;
    }
    if (check)
        check();
}

Client makeSharedClient()
{
    std::vector<std::shared_ptr<http::ClientMiddleware>> middlewares{
        std::make_shared<AuthenticationMiddleware>(&sharedBearerToken),
        std::make_shared<UpdateCheckMiddleware>(&startSharedUpdateCheck),
        std::make_shared<InstallationIdMiddleware>(),
    };
    return Client(http::UniversalClient(apiOrigin(), std::make_shared<http::NetworkTransport>(), std::move(middlewares)));
}

} // namespace

const Client& client()
{
    return static_cast<const Client&>(*sharedClient());
}

std::shared_ptr<const APIProtocol> sharedClient()
{
    static const std::shared_ptr<const Client> shared = std::make_shared<const Client>(makeSharedClient());
    return shared;
}

AccessTokenProviderInstall installAccessTokenProvider(AccessTokenProvider provider)
{
    std::lock_guard lock(installedMutex);
    AccessTokenProvider previous = std::exchange(installedTokenProvider, std::move(provider));
    return ScopedInstall([previous = std::move(previous)]() mutable {
        std::lock_guard lock(installedMutex);
        installedTokenProvider = std::move(previous);
    });
}

void installUpdateCheck(UpdateCheck check)
{
    std::lock_guard lock(installedMutex);
    installedUpdateCheck = std::move(check);
}

Executor& backgroundExecutor()
{
    static Actor executor(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".api"));
    return executor;
}

UndocumentedError::UndocumentedError(qint64 code) : Error(QStringLiteral("HTTP %1").arg(code)), code_(code) {}

QString unknownErrorText(const std::exception_ptr& underlying)
{
    return QStringLiteral("Error: ") + describe(underlying);
}

} // namespace vx::API
