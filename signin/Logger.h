#pragma once

#include "signin/HttpResponse.h"
#include "signin/URLRequest.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vx {

class NetworkSession;

// A trace sink for the sign-in client's requests, responses and URLs. The application sets
// none; a client with logging switched on writes through one.
class Logger {
public:
    virtual ~Logger() = default;

    virtual void traceRequest(const URLRequest& request, const NetworkSession& session) const = 0;
    // `response` is null when the answer was not an HTTP response.
    virtual void traceResponse(const HttpResponse* response, const std::optional<QByteArray>& data) const = 0;
    virtual void traceURL(const QUrl& url, const std::optional<QString>& source) const = 0;
};

} // namespace vx
