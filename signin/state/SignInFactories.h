#pragma once

#include "platform/http/ClientTransport.h"
#include "signin/requests/Authentication.h"
#include "signin/web/WebAuth.h"

#include <QDir>
#include <QString>

#include <memory>

namespace vx {

// The sign-in client's objects are made only here, and handed out as their interfaces. Each
// call makes a new object; all of them send through the transport they are given (the
// process has one, from makeSignInTransport). The domain becomes the objects' URL through
// makeDomainURL; one that forms no URL even then throws SignInConfigurationError. (The
// user-management client is made by users() in signin/management, outside the application.)

std::shared_ptr<Authentication> authentication(const QString& clientId, const QString& domain,
                                               std::shared_ptr<http::ClientTransport> transport);
// Every web sign-in builder shares the process's transaction store and barrier; its issuer
// is the user-management base, "/" and the client id.
std::shared_ptr<WebAuth> webAuth(const QString& clientId, const QString& domain,
                                 std::shared_ptr<http::ClientTransport> transport);

// The same with the client id and domain of the configuration file in `bundle` (see
// readBundleConfiguration); nothing when the file yields none.
std::shared_ptr<Authentication> authentication(std::shared_ptr<http::ClientTransport> transport, const QDir& bundle);
std::shared_ptr<WebAuth> webAuth(std::shared_ptr<http::ClientTransport> transport, const QDir& bundle);

// The URL of a sign-in domain (makeDomainURL); throws SignInConfigurationError when it forms none.
QUrl domainURL(const QString& domain);

} // namespace vx
