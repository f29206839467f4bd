#pragma once

#include "api/operations/OperationTypes.h"
#include "api/schemas/Document.h"

#include <string_view>
#include <variant>
#include <vector>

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
