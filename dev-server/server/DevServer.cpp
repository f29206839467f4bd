#include "dev-server/server/DevServer.h"

#include "dev-server/api/ApiServer.h"
#include "dev-server/identity/IdentityProvider.h"
#include "dev-server/identity/IssuedTokens.h"
#include "dev-server/server/HttpServer.h"

namespace vx::devserver {

struct DevServer::Servers {
    Servers(quint16 apiPort, quint16 identityPort) : api(apiPort), identity(identityPort) {}
    HttpServer api;
    HttpServer identity;
};

namespace {

QUrl loopbackOrigin(quint16 port)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

} // namespace

DevServer::DevServer(DevServerOptions options)
    : options_(std::move(options))
    , tokens_(std::make_unique<IssuedTokens>())
    , identity_(std::make_unique<IdentityProvider>(options_, *tokens_))
    , api_(std::make_unique<ApiServer>(options_, *tokens_))
{
    servers_ = std::make_unique<Servers>(options_.apiPort, options_.identityPort);
    identity_->setOrigin(identityOrigin());
    api_->setOrigin(apiOrigin());
    servers_->identity.setHandler([identity = identity_.get()](const Request& request) {
        return identity->handle(request);
    });
    servers_->api.setHandler([api = api_.get()](const Request& request) { return api->handle(request); });
}

DevServer::~DevServer()
{
    // The servers' threads stop first; nothing runs the handlers after that.
    servers_.reset();
}

bool DevServer::isListening() const
{
    return servers_->api.port() != 0 && servers_->identity.port() != 0;
}

QUrl DevServer::apiOrigin() const
{
    return loopbackOrigin(servers_->api.port());
}

QUrl DevServer::identityOrigin() const
{
    return loopbackOrigin(servers_->identity.port());
}

QUrl DevServer::userManagementBase() const
{
    return identity_->userManagementBase();
}

QString DevServer::issuer() const
{
    return identity_->issuer();
}

QString DevServer::mintAccessToken()
{
    return identity_->mintAccessToken();
}

} // namespace vx::devserver
