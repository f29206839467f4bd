#include "api/operations/V1_documentsUploadEmbeddings.h"

namespace vx::Operations::V1_documentsUploadEmbeddings {

using Components::Schemas::Document;

Input::Body::JsonPayload Input::Body::JsonPayload::decode(const http::Decoder& decoder)
{
    return JsonPayload{decoder.object().required<std::vector<Document>>(CodingKeys::documents)};
}

Json Input::Body::JsonPayload::toJSON() const
{
    Json json = Json::object();
    http::encodeMember(json, CodingKeys::documents, documents);
    return json;
}

std::size_t hashValue(const Input::Body::JsonPayload& value)
{
    http::Hasher hasher;
    hasher.combine(value.documents);
    return hasher.finalize();
}

DocumentVerdict DocumentVerdict::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    DocumentVerdict value;
    value.fileHash = object.required<QString>(CodingKeys::fileHash);
    value.filePath = object.required<QString>(CodingKeys::filePath);
    return value;
}

Json DocumentVerdict::toJSON() const
{
    Json json = Json::object();
    http::encodeMember(json, CodingKeys::fileHash, fileHash);
    http::encodeMember(json, CodingKeys::filePath, filePath);
    return json;
}

std::size_t hashValue(const DocumentVerdict& value)
{
    http::Hasher hasher;
    hasher.combine(value.fileHash);
    hasher.combine(value.filePath);
    return hasher.finalize();
}

Output::Created::Body::JsonPayload Output::Created::Body::JsonPayload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    JsonPayload value;
    value.fulfilled = object.required<std::vector<FulfilledPayloadPayload>>(CodingKeys::fulfilled);
    value.rejected = object.required<std::vector<RejectedPayloadPayload>>(CodingKeys::rejected);
    return value;
}

Json Output::Created::Body::JsonPayload::toJSON() const
{
    Json json = Json::object();
    http::encodeMember(json, CodingKeys::fulfilled, fulfilled);
    http::encodeMember(json, CodingKeys::rejected, rejected);
    return json;
}

std::size_t hashValue(const Output::Created::Body::JsonPayload& value)
{
    http::Hasher hasher;
    hasher.combine(value.fulfilled);
    hasher.combine(value.rejected);
    return hasher.finalize();
}

} // namespace vx::Operations::V1_documentsUploadEmbeddings
