#pragma once

// The operations that typed request serializers and response deserializers are made of:
// path rendering, the Accept header, JSON bodies with the client's encoding, the
// Content-Type check and the hand-over of a streamed body.

#include "core/json/Json.h"
#include "platform/http/HttpBody.h"
#include "platform/http/HttpTypes.h"
#include "core/json/JsonCoding.h"
#include "api/runtime/RuntimeError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace vx::http {

struct MediaType {
    enum class Kind { any, anySubtype, concrete };

    Kind kind = Kind::concrete;
    QByteArray type;
    QByteArray subtype;
    std::map<QByteArray, QByteArray> parameters; // by name

    // "type/subtype; name=value; ..." or nothing when the text does not parse.
    static std::optional<MediaType> parse(QByteArrayView text);
    // Type, slash, subtype, then "; name=value" per parameter, sorted by name.
    QByteArray description() const;
};

struct AcceptEntry {
    QByteArray contentType;
    int quality = 1000; // thousandths

    friend bool operator==(const AcceptEntry&, const AcceptEntry&) = default;
};

namespace converter {

// Letters, digits and "-._~" stay; every other character becomes its UTF-8 bytes as %XX.
QByteArray escapePathComponent(const QString& value);
// Replaces each "{}" of the template, from the left, by the next escaped parameter.
QByteArray renderPath(std::string_view pathTemplate, const std::vector<QString>& parameters);

// "text/event-stream, application/json"; a quality below 1000 adds "; q=0.500".
QByteArray acceptHeaderValue(const std::vector<AcceptEntry>& entries);
void setAcceptHeader(HeaderFields& fields, const std::vector<AcceptEntry>& entries);

// The client's JSON encoding of bodies: keys sorted, pretty-printed, "/" escaped.
QByteArray encodeJsonBody(const Json& value);
// Encodes `value`, sets Content-Type and Content-Length, and returns the bytes as a body.
Body setJsonBody(const Json& value, HeaderFields& fields, const QByteArray& contentType);

// The Content-Type check of a response: nothing received (or unparsable) and wildcards take
// the acceptable type; a concrete type must match it. Throws RuntimeError otherwise.
void validateContentType(const HeaderFields& responseFields, const QByteArray& acceptable);

// Collects the whole body and decodes it (JSON nesting is capped). Throws RuntimeError
// "Missing required response body" without a body, DecodingError when it does not decode.
QCoro::Task<Json> readJsonBody(std::optional<Body> body);
template <typename T>
QCoro::Task<T> decodeJsonBody(std::optional<Body> body)
{
    const Json value = co_await readJsonBody(std::move(body));
    co_return json::Coding<T>::decode(json::Decoder(value));
}

// The body, unread; throws "Missing required response body" without one.
Body takeBody(std::optional<Body> body);

} // namespace converter

} // namespace vx::http
