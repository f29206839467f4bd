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

using ApplyElementPatch = ToolApplyElementPatchInput::InputPayload;
constexpr auto applyElementPatchMembers = std::tuple{
    member(ApplyElementPatch::CodingKeys::elementKey, &ApplyElementPatch::elementKey),
    member(ApplyElementPatch::CodingKeys::patch, &ApplyElementPatch::patch),
};

using CaptureScreen = ToolCaptureScreenInput::InputPayload;
constexpr auto captureScreenMembers = std::tuple{
    member(CaptureScreen::CodingKeys::windowIds, &CaptureScreen::windowIds),
    member(CaptureScreen::CodingKeys::bundleId, &CaptureScreen::bundleId),
    member(CaptureScreen::CodingKeys::displayIds, &CaptureScreen::displayIds),
    member(CaptureScreen::CodingKeys::allScreens, &CaptureScreen::allScreens),
};

using FindFiles = ToolFindFilesInput::InputPayload;
constexpr auto findFilesMembers = std::tuple{
    member(FindFiles::CodingKeys::directory, &FindFiles::directory),
    member(FindFiles::CodingKeys::pattern, &FindFiles::pattern),
    member(FindFiles::CodingKeys::maxResults, &FindFiles::maxResults),
};

using WindowContents = ToolGetOnScreenWindowContentsInput::InputPayload;
constexpr auto windowContentsMembers = std::tuple{
    member(WindowContents::CodingKeys::windowId, &WindowContents::windowId),
    member(WindowContents::CodingKeys::allWindows, &WindowContents::allWindows),
};

using ListDirectory = ToolListDirectoryInput::InputPayload;
constexpr auto listDirectoryMembers = std::tuple{
    member(ListDirectory::CodingKeys::path, &ListDirectory::path),
    member(ListDirectory::CodingKeys::includeHidden, &ListDirectory::includeHidden),
};

using ReadFile = ToolReadFileInput::InputPayload;
constexpr auto readFileMembers = std::tuple{
    member(ReadFile::CodingKeys::path, &ReadFile::path),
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

ApplyElementPatch ApplyElementPatch::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, applyElementPatchMembers);
}
Json ApplyElementPatch::toJson() const { return coding::encodeMembers(*this, applyElementPatchMembers); }
std::size_t hashValue(const ApplyElementPatch& value) { return coding::hashMembers(value, applyElementPatchMembers); }

ToolApplyElementPatchInput ToolApplyElementPatchInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolApplyElementPatchInput>(decoder);
}
Json ToolApplyElementPatchInput::toJson() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolApplyElementPatchInput& value) { return hashToolInput(value); }

// captureScreen

CaptureScreen CaptureScreen::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, captureScreenMembers);
}
Json CaptureScreen::toJson() const { return coding::encodeMembers(*this, captureScreenMembers); }
std::size_t hashValue(const CaptureScreen& value) { return coding::hashMembers(value, captureScreenMembers); }

ToolCaptureScreenInput ToolCaptureScreenInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolCaptureScreenInput>(decoder);
}
Json ToolCaptureScreenInput::toJson() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolCaptureScreenInput& value) { return hashToolInput(value); }

// findFiles

FindFiles FindFiles::decode(const json::Decoder& decoder) { return coding::decodeMembers(decoder, findFilesMembers); }
Json FindFiles::toJson() const { return coding::encodeMembers(*this, findFilesMembers); }
std::size_t hashValue(const FindFiles& value) { return coding::hashMembers(value, findFilesMembers); }

ToolFindFilesInput ToolFindFilesInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolFindFilesInput>(decoder);
}
Json ToolFindFilesInput::toJson() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolFindFilesInput& value) { return hashToolInput(value); }

// getOnScreenWindowContents

WindowContents WindowContents::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, windowContentsMembers);
}
Json WindowContents::toJson() const { return coding::encodeMembers(*this, windowContentsMembers); }
std::size_t hashValue(const WindowContents& value) { return coding::hashMembers(value, windowContentsMembers); }

ToolGetOnScreenWindowContentsInput ToolGetOnScreenWindowContentsInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolGetOnScreenWindowContentsInput>(decoder);
}
Json ToolGetOnScreenWindowContentsInput::toJson() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolGetOnScreenWindowContentsInput& value) { return hashToolInput(value); }

// getOnScreenWindowList

ToolGetOnScreenWindowListInput ToolGetOnScreenWindowListInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolGetOnScreenWindowListInput>(decoder);
}
Json ToolGetOnScreenWindowListInput::toJson() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolGetOnScreenWindowListInput& value) { return hashToolInput(value); }

// listDirectory

ListDirectory ListDirectory::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, listDirectoryMembers);
}
Json ListDirectory::toJson() const { return coding::encodeMembers(*this, listDirectoryMembers); }
std::size_t hashValue(const ListDirectory& value) { return coding::hashMembers(value, listDirectoryMembers); }

ToolListDirectoryInput ToolListDirectoryInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolListDirectoryInput>(decoder);
}
Json ToolListDirectoryInput::toJson() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolListDirectoryInput& value) { return hashToolInput(value); }

// readFile

ReadFile ReadFile::decode(const json::Decoder& decoder) { return coding::decodeMembers(decoder, readFileMembers); }
Json ReadFile::toJson() const { return coding::encodeMembers(*this, readFileMembers); }
std::size_t hashValue(const ReadFile& value) { return coding::hashMembers(value, readFileMembers); }

ToolReadFileInput ToolReadFileInput::decode(const json::Decoder& decoder)
{
    return decodeToolInput<ToolReadFileInput>(decoder);
}
Json ToolReadFileInput::toJson() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolReadFileInput& value) { return hashToolInput(value); }

// The server's tools

ToolSearchConversationHistoryInput ToolSearchConversationHistoryInput::decode(const json::Decoder& decoder)
{
    return decodeServerToolInput<ToolSearchConversationHistoryInput>(decoder);
}
Json ToolSearchConversationHistoryInput::toJson() const { return encodeServerToolInput(*this); }
std::size_t hashValue(const ToolSearchConversationHistoryInput& value)
{
    return json::hash(value.toolName.value());
}

ToolSearchDocumentsInput ToolSearchDocumentsInput::decode(const json::Decoder& decoder)
{
    return decodeServerToolInput<ToolSearchDocumentsInput>(decoder);
}
Json ToolSearchDocumentsInput::toJson() const { return encodeServerToolInput(*this); }
std::size_t hashValue(const ToolSearchDocumentsInput& value)
{
    return json::hash(value.toolName.value());
}

} // namespace vx::Components::Schemas
