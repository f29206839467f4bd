#pragma once

// The pieces that the server operations' input and output types are made of: the
// acceptable content types of an Accept list, the error codes that refusals carry, response
// bodies, and the answer to a status that an operation does not document.

#include "api/schemas/SchemaCoding.h"
#include "core/json/Json.h"
#include "api/runtime/Converter.h"
#include "platform/http/HttpBody.h"
#include "platform/http/HttpTypes.h"
#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vx::Operations {

// The member-wise coding of the schemas, which the operations' own payloads share.
namespace coding = Components::Schemas::coding;

// A content type of an operation's Accept list: one of the operation's named types
// (`Named::cases`, in declared order) or any other type, held as written. Values are equal when
// their texts are, so `other` holding "application/json" equals `json`.
template <typename Named>
class AcceptableContentTypeOf {
public:
    using Case = typename Named::Case; // the named cases, then `other`

    AcceptableContentTypeOf(Case named) : case_(named) {} // NOLINT: a named case converts

    static AcceptableContentTypeOf other(QString text)
    {
        AcceptableContentTypeOf value(Case::other);
        value.other_ = std::move(text);
        return value;
    }

    // Lower-cased, a named type's text gives that case; anything else is `other`, unchanged.
    static AcceptableContentTypeOf fromRawValue(const QString& text)
    {
        const QString lowered = text.toLower();
        for (const auto& [named, raw] : Named::cases) {
            if (lowered == QLatin1StringView(raw.data(), qsizetype(raw.size())))
                return AcceptableContentTypeOf(named);
        }
        return other(text);
    }

    // The named cases, in declared order.
    static std::vector<AcceptableContentTypeOf> allCases()
    {
        std::vector<AcceptableContentTypeOf> values;
        for (const auto& entry : Named::cases)
            values.emplace_back(entry.first);
        return values;
    }

    Case kind() const { return case_; }

    QString rawValue() const
    {
        for (const auto& [named, raw] : Named::cases) {
            if (named == case_)
                return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
        }
        return other_;
    }

    friend bool operator==(const AcceptableContentTypeOf& a, const AcceptableContentTypeOf& b)
    {
        return a.rawValue() == b.rawValue();
    }
    friend std::size_t hashValue(const AcceptableContentTypeOf& value)
    {
        Hasher hasher;
        hasher.combine(value.rawValue());
        return hasher.finalize();
    }

private:
    Case case_;
    QString other_;
};

// The content types of every operation that answers JSON only.
struct JsonContentTypes {
    enum class Case { json, other };
    static constexpr std::array<std::pair<Case, std::string_view>, 1> cases{{{Case::json, "application/json"}}};
};

// The send operation's: the answer's event stream first, then JSON.
struct EventStreamContentTypes {
    enum class Case { textEventStream, json, other };
    static constexpr std::array<std::pair<Case, std::string_view>, 2> cases{
        {{Case::textEventStream, "text/event-stream"}, {Case::json, "application/json"}}};
};

// One entry of an Accept list: a content type and its quality in thousandths (1000 is 1).
template <typename ContentType>
struct AcceptHeaderContentType {
    ContentType contentType;
    int quality = 1000;

    friend bool operator==(const AcceptHeaderContentType&, const AcceptHeaderContentType&) = default;
    friend std::size_t hashValue(const AcceptHeaderContentType& value)
    {
        return coding::hashValues(value.contentType, value.quality);
    }
};

// Every named content type of the operation, in order, with quality 1.
template <typename ContentType>
std::vector<AcceptHeaderContentType<ContentType>> defaultAccept()
{
    std::vector<AcceptHeaderContentType<ContentType>> entries;
    for (ContentType type : ContentType::allCases())
        entries.push_back({std::move(type), 1000});
    return entries;
}

// The `headers` of every operation's input: its Accept list.
template <typename ContentType>
struct AcceptHeaders {
    std::vector<AcceptHeaderContentType<ContentType>> accept = defaultAccept<ContentType>();

    friend bool operator==(const AcceptHeaders&, const AcceptHeaders&) = default;
    friend std::size_t hashValue(const AcceptHeaders& value) { return coding::hashValues(value.accept); }
};

// The error codes that the server's refusals carry, one per refusal status.
namespace codes {
struct NotFound {
    enum class Case { notFound };
    static constexpr Case value = Case::notFound;
    static constexpr std::string_view rawValue = "NOT_FOUND";
};
struct InvalidTimestamp {
    enum class Case { invalidTimestamp };
    static constexpr Case value = Case::invalidTimestamp;
    static constexpr std::string_view rawValue = "INVALID_TIMESTAMP";
};
struct GenerationInProgress {
    enum class Case { generationInProgress };
    static constexpr Case value = Case::generationInProgress;
    static constexpr std::string_view rawValue = "GENERATION_IN_PROGRESS";
};
struct UsageLimitExceeded {
    enum class Case { usageLimitExceeded };
    static constexpr Case value = Case::usageLimitExceeded;
    static constexpr std::string_view rawValue = "USAGE_LIMIT_EXCEEDED";
};
struct NothingToAbort {
    enum class Case { nothingToAbort };
    static constexpr Case value = Case::nothingToAbort;
    static constexpr std::string_view rawValue = "NOTHING_TO_ABORT";
};
struct UnmatchedPendingCall {
    enum class Case { unmatchedPendingCall };
    static constexpr Case value = Case::unmatchedPendingCall;
    static constexpr std::string_view rawValue = "UNMATCHED_PENDING_CALL";
};
struct RateLimit {
    enum class Case { rateLimit };
    static constexpr Case value = Case::rateLimit;
    static constexpr std::string_view rawValue = "RATE_LIMIT";
};
} // namespace codes

// The body of a refusal: a JSON string that is exactly the code. Any other string (letter
// case included) fails to decode as data corrupted; a value that is no string, as a type
// mismatch.
template <typename Code>
class ErrorCodePayload {
public:
    using Case = typename Code::Case;
    static constexpr std::string_view schemaName = "JsonPayload";

    Case kind() const { return Code::value; }
    static constexpr std::string_view rawValue() { return Code::rawValue; }
    static std::array<ErrorCodePayload, 1> allCases() { return {ErrorCodePayload()}; }

    static ErrorCodePayload decode(const json::Decoder& decoder)
    {
        const std::string& value = decoder.rawString();
        if (value != Code::rawValue)
            coding::invalidEnumValue(decoder, schemaName, value);
        return ErrorCodePayload();
    }
    Json toJson() const { return Json(std::string(Code::rawValue)); }

    friend bool operator==(const ErrorCodePayload&, const ErrorCodePayload&) = default;
    friend std::size_t hashValue(const ErrorCodePayload&)
    {
        Hasher hasher;
        hasher.combine(QByteArray(Code::rawValue.data(), qsizetype(Code::rawValue.size())));
        return hasher.finalize();
    }
};

// A request or response body whose one content type is JSON ("application/json").
template <typename Payload>
struct JsonBody {
    using JsonPayload = Payload;
    enum class Case { json };

    Payload json;

    Case kind() const { return Case::json; }
    friend bool operator==(const JsonBody&, const JsonBody&) = default;
    friend std::size_t hashValue(const JsonBody& value) { return coding::hashValues(value.json); }
};

// A documented status whose body is JSON.
template <typename Payload>
struct JsonResponse {
    using Body = JsonBody<Payload>;
    Body body;

    friend bool operator==(const JsonResponse&, const JsonResponse&) = default;
    friend std::size_t hashValue(const JsonResponse& value) { return hashValue(value.body); }
};

// A refusal status: its body is the status's error code.
template <typename Code>
using RefusalResponse = JsonResponse<ErrorCodePayload<Code>>;

// The answer to a status the operation does not document: its header fields and its body,
// unread (absent when there was none).
struct UndocumentedPayload {
    http::HeaderFields headerFields;
    std::optional<http::Body> body;

    friend bool operator==(const UndocumentedPayload&, const UndocumentedPayload&) = default;
    friend std::size_t hashValue(const UndocumentedPayload& value)
    {
        return coding::hashValues(value.headerFields, value.body);
    }
};

struct Undocumented {
    qint64 statusCode = 0;
    UndocumentedPayload payload;

    friend bool operator==(const Undocumented&, const Undocumented&) = default;
    friend std::size_t hashValue(const Undocumented& value) { return coding::hashValues(value.statusCode, value.payload); }
};

// A documented status without a body (204).
struct NoContent {
    friend bool operator==(const NoContent&, const NoContent&) = default;
    friend std::size_t hashValue(const NoContent&) { return 0x204; }
};

// The hash of an output: its case, then the case's response.
template <typename... Cases>
std::size_t hashOutput(const std::variant<Cases...>& value)
{
    Hasher hasher;
    hasher.combine(value.index());
    std::visit([&](const auto& response) { hasher.combine(hashValue(response)); }, value);
    return hasher.finalize();
}

} // namespace vx::Operations
