#pragma once

// The file operations of the server API: the file upload and the embeddings upload.

#include "api/operations/OperationTypes.h"
#include "api/schemas/Document.h"
#include "platform/http/HttpBody.h"

#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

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
    friend std::size_t hashValue(const Input& value) { return coding::hashValues(value.path, value.headers, value.body); }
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

// POST /desktop/v1/documents/upload-embeddings with {"documents": [...]}: the server's
// verdict per document.
namespace vx::Operations::V1_documentsUploadEmbeddings {

inline constexpr std::string_view id = "v1.documents_upload_embeddings";

using AcceptableContentType = AcceptableContentTypeOf<JsonContentTypes>;

struct Input {
    using Headers = AcceptHeaders<AcceptableContentType>;
    struct JsonPayload {
        static constexpr std::string_view schemaName = "JsonPayload";
        struct CodingKeys {
            static constexpr std::string_view documents = "documents";
        };
        std::vector<Components::Schemas::Document> documents;

        static JsonPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const JsonPayload&, const JsonPayload&) = default;
        friend std::size_t hashValue(const JsonPayload& value);
    };
    using Body = JsonBody<JsonPayload>;

    Headers headers;
    Body body;

    friend bool operator==(const Input&, const Input&) = default;
    friend std::size_t hashValue(const Input& value) { return coding::hashValues(value.headers, value.body); }
};

// The hash and path of one uploaded document; the array it is in is the server's verdict.
struct DocumentVerdict {
    static constexpr std::string_view schemaName = "PayloadPayload";
    struct CodingKeys {
        static constexpr std::string_view fileHash = "fileHash";
        static constexpr std::string_view filePath = "filePath";
    };
    QString fileHash;
    QString filePath;

    static DocumentVerdict decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const DocumentVerdict&, const DocumentVerdict&) = default;
    friend std::size_t hashValue(const DocumentVerdict& value);
};

struct Output {
    // Both keys are required; either array may be empty.
    struct CreatedPayload {
        static constexpr std::string_view schemaName = "JsonPayload";
        struct CodingKeys {
            static constexpr std::string_view fulfilled = "fulfilled";
            static constexpr std::string_view rejected = "rejected";
        };
        using FulfilledPayloadPayload = DocumentVerdict;
        using RejectedPayloadPayload = DocumentVerdict;

        std::vector<FulfilledPayloadPayload> fulfilled;
        std::vector<RejectedPayloadPayload> rejected;

        static CreatedPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const CreatedPayload&, const CreatedPayload&) = default;
        friend std::size_t hashValue(const CreatedPayload& value);
    };
    using Created = JsonResponse<CreatedPayload>;
    using Undocumented = Operations::Undocumented;

    enum class Case { created, undocumented };
    std::variant<Created, Undocumented> value;

    Case kind() const { return Case(value.index()); }
    const Created* created() const { return std::get_if<Created>(&value); }
    const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value); }

    friend bool operator==(const Output&, const Output&) = default;
    friend std::size_t hashValue(const Output& output) { return hashOutput(output.value); }
};

} // namespace vx::Operations::V1_documentsUploadEmbeddings
