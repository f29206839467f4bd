#pragma once

#include "signin/Credentials.h"
#include "signin/WebAuthError.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <variant>

namespace vx {

// What a web sign-in ends with.
using LoginResult = std::variant<Credentials, WebAuthError>;
using LoginCallback = std::function<void(LoginResult)>;

// The code-flow handler of a web sign-in: what it adds to the authorize URL, how it reads the
// callback URL, and how it turns the callback's values into credentials.
class OAuth2Grant {
public:
    virtual ~OAuth2Grant() = default;

    // Query items for the authorize URL.
    virtual const QMap<QString, QString>& defaults() const = 0;
    virtual QMap<QString, QString> values(const QUrl& callbackURL) const = 0;
    // Calls back exactly once, with the credentials or the error.
    virtual void credentials(const QMap<QString, QString>& values, LoginCallback callback) const = 0;
};

} // namespace vx
