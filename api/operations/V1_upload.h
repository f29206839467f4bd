#pragma once

#include "api/operations/OperationTypes.h"
#include "platform/http/HttpBody.h"

#include <string_view>
#include <tuple>
#include <variant>

// PUT /desktop/v1/upload/{filename} with the file's bytes: the address under which the server
// keeps the file.
namespace vx::Operations::V1_upload {

inline constexpr std::string_view id = "v1.upload";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    struct Path {
        QString filename;

        friend bool operator==(const Path&, const Path&) = default;
        friend std::size_t hashValue(const Path& value) { return coding::hashValues(value.filename); }
    };
    using Headers = AcceptHeaders<AcceptableContentType>;
    // The bytes as a stream, sent as "application/octet-stream" (with Content-Length when the
    // stream's length is known).
    struct Body {
        enum class Case { binary };
        http::Body binary;

        Case kind() const { return Case::binary; }
        friend bool operator==(const Body&, const Body&) = default;
        friend std::size_t hashValue(const Body& value) { return hashValue(value.binary); }
    };

    Path path;
    Headers headers;
    Body body;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value)
    {
        return coding::hashValues(value.path, value.headers, value.body);
    }
};

struct Output {
    struct CreatedPayload {
        static constexpr std::string_view schemaName = "JsonPayload";
        struct CodingKeys {
            static constexpr std::string_view url = "url";
        };
        QString url;

        static constexpr auto members() { return std::tuple{coding::member(CodingKeys::url, &CreatedPayload::url)}; }
        static CreatedPayload decode(const json::Decoder& decoder) { return coding::decodeMembers(decoder, members()); }
        Json toJson() const { return coding::encodeMembers(*this, members()); }
        friend bool operator==(const CreatedPayload&, const CreatedPayload&) = default;
        friend std::size_t hashValue(const CreatedPayload& value) { return coding::hashMembers(value, members()); }
    };
    using Created = JsonResponse<CreatedPayload>;
    using ServiceUnavailable = RefusalResponse<codes::RateLimit>;
    using Undocumented = Operations::Undocumented;

    enum class Case { created, serviceUnavailable, undocumented };
    std::variant<Created, ServiceUnavailable, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const Created* created() const { return std::get_if<Created>(&value); }
    const ServiceUnavailable* serviceUnavailable() const { return std::get_if<ServiceUnavailable>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_upload
