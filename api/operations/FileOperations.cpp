#include "api/operations/FileOperations.h"

namespace vx::Operations::V1_documentsUploadEmbeddings {
namespace {

using coding::member;

constexpr auto inputMembers = std::tuple{
    member(Input::JsonPayload::CodingKeys::documents, &Input::JsonPayload::documents),
};

constexpr auto verdictMembers = std::tuple{
    member(DocumentVerdict::CodingKeys::fileHash, &DocumentVerdict::fileHash),
    member(DocumentVerdict::CodingKeys::filePath, &DocumentVerdict::filePath),
};

constexpr auto createdMembers = std::tuple{
    member(Output::CreatedPayload::CodingKeys::fulfilled, &Output::CreatedPayload::fulfilled),
    member(Output::CreatedPayload::CodingKeys::rejected, &Output::CreatedPayload::rejected),
};

} // namespace

Input::JsonPayload Input::JsonPayload::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, inputMembers);
}

Json Input::JsonPayload::toJson() const
{
    return coding::encodeMembers(*this, inputMembers);
}

std::size_t hashValue(const Input::JsonPayload& value)
{
    return coding::hashMembers(value, inputMembers);
}

DocumentVerdict DocumentVerdict::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, verdictMembers);
}

Json DocumentVerdict::toJson() const
{
    return coding::encodeMembers(*this, verdictMembers);
}

std::size_t hashValue(const DocumentVerdict& value)
{
    return coding::hashMembers(value, verdictMembers);
}

Output::CreatedPayload Output::CreatedPayload::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, createdMembers);
}

Json Output::CreatedPayload::toJson() const
{
    return coding::encodeMembers(*this, createdMembers);
}

std::size_t hashValue(const Output::CreatedPayload& value)
{
    return coding::hashMembers(value, createdMembers);
}

} // namespace vx::Operations::V1_documentsUploadEmbeddings
