#include "signin/state/SignInFactories.h"

#include "signin/errors/ClientErrors.h"
#include "signin/requests/Endpoints.h"
#include "signin/requests/TokenEndpointClient.h"
#include "signin/state/BundleConfiguration.h"
#include "signin/web/WebSignIn.h"
#include "signin/web/SignInQueue.h"

namespace vx {

QUrl domainURL(const QString& domain)
{
    const auto url = makeDomainURL(domain);
    if (!url)
        throw SignInConfigurationError(QStringLiteral("The sign-in domain \"%1\" does not form a URL.").arg(domain));
    return *url;
}

std::shared_ptr<Authentication> authentication(const QString& clientId, const QString& domain,
                                               std::shared_ptr<http::ClientTransport> transport)
{
    return std::make_shared<TokenEndpointClient>(clientId, domainURL(domain), std::move(transport), Telemetry());
}

std::shared_ptr<WebAuth> webAuth(const QString& clientId, const QString& domain,
                                 std::shared_ptr<http::ClientTransport> transport)
{
    QString base = defaultUserManagementBase().toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString issuer = base + QLatin1Char('/') + clientId;
    return std::make_shared<WebSignIn>(clientId, domainURL(domain), std::move(transport), TransactionStore::shared(),
                                       Telemetry(), webAuthBarrier(), issuer);
}

std::shared_ptr<Authentication> authentication(std::shared_ptr<http::ClientTransport> transport, const QDir& bundle)
{
    const auto configuration = readBundleConfiguration(bundle);
    if (!configuration)
        return nullptr;
    return authentication(configuration->first, configuration->second, std::move(transport));
}

std::shared_ptr<WebAuth> webAuth(std::shared_ptr<http::ClientTransport> transport, const QDir& bundle)
{
    const auto configuration = readBundleConfiguration(bundle);
    if (!configuration)
        return nullptr;
    return webAuth(configuration->first, configuration->second, std::move(transport));
}

} // namespace vx
