#pragma once

#include "core/runtime/Error.h"

#include <QUrl>

namespace vx {

// A sign-in request to a URL that is neither https nor http on a loopback host; it is not sent.
class InsecureTransportError : public Error {
public:
    explicit InsecureTransportError(const QUrl& url)
        : Error(QStringLiteral("Refusing to send a sign-in request without TLS to %1.")
                    .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)))
    {
    }
};

// The request's parameters could not be written as JSON (for example text that is not
// valid UTF-8); the request is not sent.
class RequestBodyError : public Error {
public:
    explicit RequestBodyError(const QString& reason)
        : Error(QStringLiteral("The request parameters could not be serialised as JSON: %1").arg(reason))
    {
    }
};

// A request whose path would leave the resource it names (a "." or ".." segment, bad
// percent-encoding); it is not sent.
class UnsafePathError : public Error {
public:
    explicit UnsafePathError(const QString& segment)
        : Error(QStringLiteral("The path segment \"%1\" cannot be sent.").arg(segment))
    {
    }
};

// A sign-in client cannot be made from the configuration it was given.
class SignInConfigurationError : public Error {
public:
    using Error::Error;
};

} // namespace vx
