#pragma once

#include "core/json/Json.h"
#include "platform/http/ClientTransport.h"
#include "platform/http/HttpTypes.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace vx {

struct Telemetry;

// A sign-in request as it goes to the transport: the server's origin, the HTTP request whose
// path (percent-encoded, with its query) follows the origin, and the body.
struct PreparedRequest {
    QUrl origin;
    http::Request request;
    std::optional<QByteArray> body;

    // The request for `url`, split into its origin and its path and query.
    static PreparedRequest to(const QUrl& url, QByteArray method);
    // The whole URL, for traces and proofs.
    QUrl url() const;
};

// An accepted response, handed to a request's response handler.
struct ResponseValue {
    http::Response value;
    std::optional<QByteArray> data; // absent when accepted without a body
};

// What a response handler receives: the accepted response, or the request's error.
template <typename E>
using ResponseResult = std::variant<ResponseValue, E>;

namespace request_detail {

// The HTTP request for a sign-in request's fields. Non-empty parameters go into a JSON body,
// or for "GET" (any letter case) into query items after the URL's own; "Content-Type" is
// "application/json" for every method, then the custom headers are set, then the
// client-information header is set from enabled telemetry or removed. Throws
// RequestBodyError when the parameters cannot be serialised.
PreparedRequest prepare(const QUrl& url, const QString& method, const Json& parameters,
                        const QMap<QString, QString>& headers, const Telemetry& telemetry);

// The outcome of one exchange: a response (with its body), or a failure of the transport
// (after the head, when the body broke off).
struct Exchange {
    std::optional<http::Response> response;
    QByteArray body;
    std::exception_ptr transportError;
};

// Sends the request and reads the whole answer. Never throws: a failure is the exchange's
// transport error. Resumes on the caller's executor.
QCoro::Task<Exchange> exchange(std::shared_ptr<http::ClientTransport> transport, PreparedRequest request);

// How an exchange ends before its response handler runs.
struct ExchangeOutcome {
    enum class Kind { accepted, transportFailure, noResponse, emptyBody, errorResponse };
    Kind kind = Kind::noResponse;
    http::Response response{0, {}}; // all but noResponse (and transport failures without one)
    std::optional<QByteArray> data; // accepted: the body when not empty; errorResponse: the body
    std::exception_ptr transportError;
};

// 200 to 300 with a body is accepted; 200 and 204 without one too; the rest of that range
// without a body is emptyBody; any other status is errorResponse.
ExchangeOutcome evaluateResponse(const Exchange& exchange);

// The textual form of a parameter value in a query item.
QString queryText(const Json& value);

} // namespace request_detail
} // namespace vx
