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

} // namespace vx
