#pragma once

#include "core/json/Json.h"
#include "signin/HttpResponse.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace vx {

// The information of an error built from an HTTP exchange: the identity provider's error
// body (or the entries the builders make) as a JSON object, and the underlying error that
// the entry "cause" holds, if any.
class ErrorInfo {
public:
    ErrorInfo();
    explicit ErrorInfo(Json values, std::exception_ptr cause = {});

    const Json& values() const { return values_; }
    const std::exception_ptr& cause() const { return cause_; }

    // The entry when it is text; nothing when absent or of another kind.
    std::optional<QString> text(const std::string& key) const;
    void set(const std::string& key, Json value);

    // The entries as key and value pairs inside square brackets, e.g. ["statusCode": 500].
    QString description() const;

    // The builders shared by every error type built from an exchange.
    // {"code": "pq.sdk.internal_error.plain", "description": "Unable to complete the operation.", "cause": cause}
    static ErrorInfo fromCause(std::exception_ptr cause);
    // With a text: the plain code and the text; without: the empty code and "Empty response body.".
    static ErrorInfo fromDescription(const std::optional<QString>& description);
    // A DPoP challenge in the response, else a JSON object body, else the body as UTF-8 text
    // through fromDescription; "DPoP-Nonce" goes to "dpop_nonce" in the first two cases.
    static ErrorInfo fromResponse(const HttpResponse& response, const std::optional<QByteArray>& data);

private:
    Json values_;
    std::exception_ptr cause_;
};

// Strict UTF-8: nothing when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

} // namespace vx
