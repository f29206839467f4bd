#include "dev-server/server/DevServer.h"

#include "dev-server/api/ApiServer.h"
#include "dev-server/identity/IdentityProvider.h"
#include "dev-server/identity/IssuedTokens.h"
#include "dev-server/server/HttpServer.h"
#include "dev-server/server/StateFolder.h"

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

// The state folder's key, or a new one that it keeps from now on.
SigningKey keptSigningKey(const StateFolder* state)
{
    const QString name = QStringLiteral("signing-key.pem");
    if (state) {
        if (const auto pem = state->read(name)) {
            if (auto key = SigningKey::fromPem(*pem))
                return *key;
        }
    }
    SigningKey key;
    if (state)
        state->write(name, key.toPem());
    return key;
}

std::unique_ptr<StateFolder> stateFolderOf(const DevServerOptions& options)
{
    if (options.stateFolder.isEmpty())
        return nullptr;
    auto folder = std::make_unique<StateFolder>(options.stateFolder);
    return folder->isValid() ? std::move(folder) : nullptr;
}

} // namespace

DevServer::DevServer(DevServerOptions options)
    : options_(std::move(options))
    , state_(stateFolderOf(options_))
    , tokens_(std::make_unique<IssuedTokens>())
    , identity_(std::make_unique<IdentityProvider>(options_, *tokens_, keptSigningKey(state_.get())))
    , api_(std::make_unique<ApiServer>(options_, *tokens_))
{
    if (const StateFolder* state = state_.get()) {
        const QString tokensName = QStringLiteral("tokens.json");
        if (const auto kept = state->read(tokensName))
            tokens_->restore(nlohmann::json::parse(kept->toStdString(), nullptr, false));
        tokens_->setOnChange([state, tokens = tokens_.get(), tokensName] {
            state->write(tokensName, QByteArray::fromStdString(tokens->toJson(QDateTime::currentDateTimeUtc()).dump()));
        });
        api_->keepStateIn(state);
    }
    servers_ = std::make_unique<Servers>(options_.apiPort, options_.identityPort);
    identity_->setOrigin(identityOrigin());
    api_->setOrigin(apiOrigin());
    servers_->identity.setHandler(
        [identity = identity_.get()](const Request& request) { return identity->handle(request); });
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
