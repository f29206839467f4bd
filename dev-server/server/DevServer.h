#pragma once

#include "dev-server/server/DevServerOptions.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace vx::devserver {

class ApiServer;
class IdentityProvider;
class IssuedTokens;
class StateFolder;

// The local development server: the identity provider and the server API, each on its own
// loopback port and thread, sharing the tokens issued. Keeps everything in memory, or in the
// options' state folder, where a restarted server finds it again.
class DevServer {
public:
    explicit DevServer(DevServerOptions options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // False when a port could not be had (taken, or not allowed).
    bool isListening() const;
    QUrl apiOrigin() const;          // "http://127.0.0.1:<port>"
    QUrl identityOrigin() const;     // "http://127.0.0.1:<port>"
    QUrl userManagementBase() const; // the identity origin + "/user_management"
    QString issuer() const;
    const DevServerOptions& options() const { return options_; }

    // A fresh access token, as a sign-in would give.
    QString mintAccessToken();

private:
    struct Servers;
    DevServerOptions options_;
    std::unique_ptr<StateFolder> state_;
    std::unique_ptr<IssuedTokens> tokens_;
    std::unique_ptr<IdentityProvider> identity_;
    std::unique_ptr<ApiServer> api_;
    std::unique_ptr<Servers> servers_;
};

} // namespace vx::devserver
