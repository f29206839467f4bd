#pragma once

#include "core/json/Json.h"
#include "signin/HttpResponse.h"
#include "signin/NetworkSession.h"
#include "signin/URLRequest.h"
#include "signin/diagnostics/Telemetry.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace vx::request_detail {

// The HTTP request for a sign-in request's fields. Non-empty parameters go into a JSON body,
// or for "GET" (any letter case) into query items after the URL's own; "Content-Type" is
// "application/json" for every method, then the custom headers are set, then the
// client-information header is set from enabled telemetry or removed. Throws
// RequestBodyError when the parameters cannot be serialised.
URLRequest makeURLRequest(const QUrl& url, const QString& method, const Json& parameters,
                          const QMap<QString, QString>& headers, const Telemetry& telemetry);

// How an exchange ends before its response handler runs.
struct ExchangeOutcome {
    enum class Kind { accepted, transportFailure, noResponse, emptyBody, errorResponse };
    Kind kind;
    HttpResponse response;            // all but noResponse (and transport failures without one)
    std::optional<QByteArray> data;   // accepted: the body when not empty; errorResponse: the body
    std::exception_ptr transportError;
};

// 200 to 300 with a body is accepted; 200 and 204 without one too; the rest of that range
// without a body is emptyBody; any other status is errorResponse.
ExchangeOutcome evaluateResponse(const NetworkSession::Exchange& exchange);

// The textual form of a parameter value in a query item.
QString queryText(const Json& value);

} // namespace vx::request_detail
