#include "api/schemas/ToolInputs.h"

#include "api/schemas/SchemaCoding.h"

namespace vx::Components::Schemas {
namespace {

using coding::member;

// {"toolName", "input"}: every client tool's input.
template <typename Schema>
constexpr auto toolInputMembers = std::tuple{
    member(ToolInputCodingKeys::toolName, &Schema::toolName),
    member(ToolInputCodingKeys::input, &Schema::input),
};

template <typename Schema>
Schema decodeToolInput(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, toolInputMembers<Schema>);
}

template <typename Schema>
Json encodeToolInput(const Schema& value)
{
    return coding::encodeMembers(value, toolInputMembers<Schema>);
}

template <typename Schema>
std::size_t hashToolInput(const Schema& value)
{
    return coding::hashMembers(value, toolInputMembers<Schema>);
}

using ApplyElementPatchInput = ToolApplyElementPatchInput::InputPayload;
constexpr auto applyElementPatchMembers = std::tuple{
    member(ApplyElementPatchInput::CodingKeys::elementKey, &ApplyElementPatchInput::elementKey),
    member(ApplyElementPatchInput::CodingKeys::patch, &ApplyElementPatchInput::patch),
};

using CaptureScreenInput = ToolCaptureScreenInput::InputPayload;
constexpr auto captureScreenMembers = std::tuple{
    member(CaptureScreenInput::CodingKeys::windowIds, &CaptureScreenInput::windowIds),
    member(CaptureScreenInput::CodingKeys::bundleId, &CaptureScreenInput::bundleId),
    member(CaptureScreenInput::CodingKeys::displayIds, &CaptureScreenInput::displayIds),
    member(CaptureScreenInput::CodingKeys::allScreens, &CaptureScreenInput::allScreens),
};

using FindFilesInput = ToolFindFilesInput::InputPayload;
constexpr auto findFilesMembers = std::tuple{
    member(FindFilesInput::CodingKeys::directory, &FindFilesInput::directory),
    member(FindFilesInput::CodingKeys::pattern, &FindFilesInput::pattern),
    member(FindFilesInput::CodingKeys::maxResults, &FindFilesInput::maxResults),
};

using WindowContentsInput = ToolGetOnScreenWindowContentsInput::InputPayload;
constexpr auto windowContentsMembers = std::tuple{
    member(WindowContentsInput::CodingKeys::windowId, &WindowContentsInput::windowId),
    member(WindowContentsInput::CodingKeys::allWindows, &WindowContentsInput::allWindows),
};

using ListDirectoryInput = ToolListDirectoryInput::InputPayload;
constexpr auto listDirectoryMembers = std::tuple{
    member(ListDirectoryInput::CodingKeys::path, &ListDirectoryInput::path),
    member(ListDirectoryInput::CodingKeys::includeHidden, &ListDirectoryInput::includeHidden),
};

using ReadFileInput = ToolReadFileInput::InputPayload;
constexpr auto readFileMembers = std::tuple{
    member(ReadFileInput::CodingKeys::path, &ReadFileInput::path),
};

template <typename Schema>
Schema decodeServerToolInput(const json::Decoder& decoder)
{
    // Whatever the server sends beside "toolName" is ignored.
    return Schema{decoder.object().required<json::ValueContainer>(ToolInputCodingKeys::toolName)};
}

template <typename Schema>
Json encodeServerToolInput(const Schema& value)
{
    Json json = Json::object();
    json::encodeMember(json, ToolInputCodingKeys::toolName, value.toolName);
    return json;
}

} // namespace

// applyElementPatch

ApplyElementPatchInput ApplyElementPatchInput::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, applyElementPatchMembers);
}
Json ApplyElementPatchInput::toJson() const
{
    return coding::encodeMembers(*this, applyElementPatchMembers);
}
std::size_t hashValue(const ApplyElementPatchInput& value)
{
    return coding::hashMembers(value, applyElementPatchMembers);
}

ToolApplyElementPatchInput ToolApplyElementPatchInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolApplyElementPatchInput>(decoder);
}
Json ToolApplyElementPatchInput::toJson() const
{
    return encodeToolInput(*this);
}
std::size_t hashValue(const ToolApplyElementPatchInput& value)
{
    return hashToolInput(value);
}

// captureScreen

CaptureScreenInput CaptureScreenInput::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, captureScreenMembers);
}
Json CaptureScreenInput::toJson() const
{
    return coding::encodeMembers(*this, captureScreenMembers);
}
std::size_t hashValue(const CaptureScreenInput& value)
{
    return coding::hashMembers(value, captureScreenMembers);
}

ToolCaptureScreenInput ToolCaptureScreenInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolCaptureScreenInput>(decoder);
}
Json ToolCaptureScreenInput::toJson() const
{
    return encodeToolInput(*this);
}
std::size_t hashValue(const ToolCaptureScreenInput& value)
{
    return hashToolInput(value);
}

// findFiles

FindFilesInput FindFilesInput::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, findFilesMembers);
}
Json FindFilesInput::toJson() const
{
    return coding::encodeMembers(*this, findFilesMembers);
}
std::size_t hashValue(const FindFilesInput& value)
{
    return coding::hashMembers(value, findFilesMembers);
}

ToolFindFilesInput ToolFindFilesInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolFindFilesInput>(decoder);
}
Json ToolFindFilesInput::toJson() const
{
    return encodeToolInput(*this);
}
std::size_t hashValue(const ToolFindFilesInput& value)
{
    return hashToolInput(value);
}

// getOnScreenWindowContents

WindowContentsInput WindowContentsInput::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, windowContentsMembers);
}
Json WindowContentsInput::toJson() const
{
    return coding::encodeMembers(*this, windowContentsMembers);
}
std::size_t hashValue(const WindowContentsInput& value)
{
    return coding::hashMembers(value, windowContentsMembers);
}

ToolGetOnScreenWindowContentsInput ToolGetOnScreenWindowContentsInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolGetOnScreenWindowContentsInput>(decoder);
}
Json ToolGetOnScreenWindowContentsInput::toJson() const
{
    return encodeToolInput(*this);
}
std::size_t hashValue(const ToolGetOnScreenWindowContentsInput& value)
{
    return hashToolInput(value);
}

// getOnScreenWindowList

ToolGetOnScreenWindowListInput ToolGetOnScreenWindowListInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolGetOnScreenWindowListInput>(decoder);
}
Json ToolGetOnScreenWindowListInput::toJson() const
{
    return encodeToolInput(*this);
}
std::size_t hashValue(const ToolGetOnScreenWindowListInput& value)
{
    return hashToolInput(value);
}

// listDirectory

ListDirectoryInput ListDirectoryInput::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, listDirectoryMembers);
}
Json ListDirectoryInput::toJson() const
{
    return coding::encodeMembers(*this, listDirectoryMembers);
}
std::size_t hashValue(const ListDirectoryInput& value)
{
    return coding::hashMembers(value, listDirectoryMembers);
}

ToolListDirectoryInput ToolListDirectoryInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolListDirectoryInput>(decoder);
}
Json ToolListDirectoryInput::toJson() const
{
    return encodeToolInput(*this);
}
std::size_t hashValue(const ToolListDirectoryInput& value)
{
    return hashToolInput(value);
}

// readFile

ReadFileInput ReadFileInput::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, readFileMembers);
}
Json ReadFileInput::toJson() const
{
    return coding::encodeMembers(*this, readFileMembers);
}
std::size_t hashValue(const ReadFileInput& value)
{
    return coding::hashMembers(value, readFileMembers);
}

ToolReadFileInput ToolReadFileInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolReadFileInput>(decoder);
}
Json ToolReadFileInput::toJson() const
{
    return encodeToolInput(*this);
}
std::size_t hashValue(const ToolReadFileInput& value)
{
    return hashToolInput(value);
}

// The server's tools

ToolSearchConversationHistoryInput ToolSearchConversationHistoryInput::decode(const json::Decoder& decoder)
{
    return decodeServerToolInput<ToolSearchConversationHistoryInput>(decoder);
}
Json ToolSearchConversationHistoryInput::toJson() const
{
    return encodeServerToolInput(*this);
}
std::size_t hashValue(const ToolSearchConversationHistoryInput& value)
{
    return json::hash(value.toolName.value());
}

ToolSearchDocumentsInput ToolSearchDocumentsInput::decode(const json::Decoder& decoder)
{
    return decodeServerToolInput<ToolSearchDocumentsInput>(decoder);
}
Json ToolSearchDocumentsInput::toJson() const
{
    return encodeServerToolInput(*this);
}
std::size_t hashValue(const ToolSearchDocumentsInput& value)
{
    return json::hash(value.toolName.value());
}

} // namespace vx::Components::Schemas
