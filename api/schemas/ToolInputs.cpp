#include "api/schemas/ToolInputs.h"

#include "platform/http/Hasher.h"

namespace vx::Components::Schemas {
namespace {

using http::encodeMember;

template <typename Schema>
Schema decodeToolInput(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    Schema value;
    value.toolName = object.required<http::ValueContainer>(ToolInputCodingKeys::toolName);
    value.input = object.required<decltype(value.input)>(ToolInputCodingKeys::input);
    return value;
}

template <typename Schema>
Json encodeToolInput(const Schema& value)
{
    Json json = Json::object();
    encodeMember(json, ToolInputCodingKeys::toolName, value.toolName);
    encodeMember(json, ToolInputCodingKeys::input, value.input);
    return json;
}

template <typename Schema>
std::size_t hashToolInput(const Schema& value)
{
    http::Hasher hasher;
    hasher.combine(value.toolName);
    hasher.combine(value.input);
    return hasher.finalize();
}

template <typename Schema>
Schema decodeServerToolInput(const http::Decoder& decoder)
{
    // Whatever the server sends beside "toolName" is ignored.
    return Schema{decoder.object().required<http::ValueContainer>(ToolInputCodingKeys::toolName)};
}

template <typename Schema>
Json encodeServerToolInput(const Schema& value)
{
    Json json = Json::object();
    encodeMember(json, ToolInputCodingKeys::toolName, value.toolName);
    return json;
}

} // namespace

// applyElementPatch

ToolApplyElementPatchInput::InputPayload ToolApplyElementPatchInput::InputPayload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    return InputPayload{object.required<QString>(CodingKeys::elementKey), object.required<QString>(CodingKeys::patch)};
}

Json ToolApplyElementPatchInput::InputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::elementKey, elementKey);
    encodeMember(json, CodingKeys::patch, patch);
    return json;
}

std::size_t hashValue(const ToolApplyElementPatchInput::InputPayload& value)
{
    http::Hasher hasher;
    hasher.combine(value.elementKey);
    hasher.combine(value.patch);
    return hasher.finalize();
}

ToolApplyElementPatchInput ToolApplyElementPatchInput::decode(const http::Decoder& decoder)
{
    return decodeToolInput<ToolApplyElementPatchInput>(decoder);
}
Json ToolApplyElementPatchInput::toJSON() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolApplyElementPatchInput& value) { return hashToolInput(value); }

// captureScreen

ToolCaptureScreenInput::InputPayload ToolCaptureScreenInput::InputPayload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    InputPayload value;
    value.windowIds = object.optional<std::vector<QString>>(CodingKeys::windowIds);
    value.bundleId = object.optional<QString>(CodingKeys::bundleId);
    value.displayIds = object.optional<std::vector<qint64>>(CodingKeys::displayIds);
    value.allScreens = object.optional<http::ValueContainer>(CodingKeys::allScreens);
    return value;
}

Json ToolCaptureScreenInput::InputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::windowIds, windowIds);
    encodeMember(json, CodingKeys::bundleId, bundleId);
    encodeMember(json, CodingKeys::displayIds, displayIds);
    encodeMember(json, CodingKeys::allScreens, allScreens);
    return json;
}

std::size_t hashValue(const ToolCaptureScreenInput::InputPayload& value)
{
    http::Hasher hasher;
    hasher.combine(value.windowIds);
    hasher.combine(value.bundleId);
    hasher.combine(value.displayIds);
    hasher.combine(value.allScreens);
    return hasher.finalize();
}

ToolCaptureScreenInput ToolCaptureScreenInput::decode(const http::Decoder& decoder)
{
    return decodeToolInput<ToolCaptureScreenInput>(decoder);
}
Json ToolCaptureScreenInput::toJSON() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolCaptureScreenInput& value) { return hashToolInput(value); }

// findFiles

ToolFindFilesInput::InputPayload ToolFindFilesInput::InputPayload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    InputPayload value;
    value.directory = object.required<QString>(CodingKeys::directory);
    value.pattern = object.required<QString>(CodingKeys::pattern);
    value.maxResults = object.optional<qint64>(CodingKeys::maxResults);
    return value;
}

Json ToolFindFilesInput::InputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::directory, directory);
    encodeMember(json, CodingKeys::pattern, pattern);
    encodeMember(json, CodingKeys::maxResults, maxResults);
    return json;
}

std::size_t hashValue(const ToolFindFilesInput::InputPayload& value)
{
    http::Hasher hasher;
    hasher.combine(value.directory);
    hasher.combine(value.pattern);
    hasher.combine(value.maxResults);
    return hasher.finalize();
}

ToolFindFilesInput ToolFindFilesInput::decode(const http::Decoder& decoder)
{
    return decodeToolInput<ToolFindFilesInput>(decoder);
}
Json ToolFindFilesInput::toJSON() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolFindFilesInput& value) { return hashToolInput(value); }

// getOnScreenWindowContents

ToolGetOnScreenWindowContentsInput::InputPayload
ToolGetOnScreenWindowContentsInput::InputPayload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    InputPayload value;
    value.windowId = object.optional<QString>(CodingKeys::windowId);
    value.allWindows = object.optional<http::ValueContainer>(CodingKeys::allWindows);
    return value;
}

Json ToolGetOnScreenWindowContentsInput::InputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::windowId, windowId);
    encodeMember(json, CodingKeys::allWindows, allWindows);
    return json;
}

std::size_t hashValue(const ToolGetOnScreenWindowContentsInput::InputPayload& value)
{
    http::Hasher hasher;
    hasher.combine(value.windowId);
    hasher.combine(value.allWindows);
    return hasher.finalize();
}

ToolGetOnScreenWindowContentsInput ToolGetOnScreenWindowContentsInput::decode(const http::Decoder& decoder)
{
    return decodeToolInput<ToolGetOnScreenWindowContentsInput>(decoder);
}
Json ToolGetOnScreenWindowContentsInput::toJSON() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolGetOnScreenWindowContentsInput& value) { return hashToolInput(value); }

// getOnScreenWindowList

ToolGetOnScreenWindowListInput ToolGetOnScreenWindowListInput::decode(const http::Decoder& decoder)
{
    return decodeToolInput<ToolGetOnScreenWindowListInput>(decoder);
}
Json ToolGetOnScreenWindowListInput::toJSON() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolGetOnScreenWindowListInput& value) { return hashToolInput(value); }

// listDirectory

ToolListDirectoryInput::InputPayload ToolListDirectoryInput::InputPayload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    return InputPayload{object.required<QString>(CodingKeys::path), object.optional<bool>(CodingKeys::includeHidden)};
}

Json ToolListDirectoryInput::InputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::path, path);
    encodeMember(json, CodingKeys::includeHidden, includeHidden);
    return json;
}

std::size_t hashValue(const ToolListDirectoryInput::InputPayload& value)
{
    http::Hasher hasher;
    hasher.combine(value.path);
    hasher.combine(value.includeHidden);
    return hasher.finalize();
}

ToolListDirectoryInput ToolListDirectoryInput::decode(const http::Decoder& decoder)
{
    return decodeToolInput<ToolListDirectoryInput>(decoder);
}
Json ToolListDirectoryInput::toJSON() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolListDirectoryInput& value) { return hashToolInput(value); }

// readFile

ToolReadFileInput::InputPayload ToolReadFileInput::InputPayload::decode(const http::Decoder& decoder)
{
    return InputPayload{decoder.object().required<QString>(CodingKeys::path)};
}

Json ToolReadFileInput::InputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::path, path);
    return json;
}

std::size_t hashValue(const ToolReadFileInput::InputPayload& value)
{
    http::Hasher hasher;
    hasher.combine(value.path);
    return hasher.finalize();
}

ToolReadFileInput ToolReadFileInput::decode(const http::Decoder& decoder)
{
    return decodeToolInput<ToolReadFileInput>(decoder);
}
Json ToolReadFileInput::toJSON() const { return encodeToolInput(*this); }
std::size_t hashValue(const ToolReadFileInput& value) { return hashToolInput(value); }

// The server's tools

ToolSearchConversationHistoryInput ToolSearchConversationHistoryInput::decode(const http::Decoder& decoder)
{
    return decodeServerToolInput<ToolSearchConversationHistoryInput>(decoder);
}
Json ToolSearchConversationHistoryInput::toJSON() const { return encodeServerToolInput(*this); }
std::size_t hashValue(const ToolSearchConversationHistoryInput& value)
{
    return http::jsonHash(value.toolName.value());
}

ToolSearchDocumentsInput ToolSearchDocumentsInput::decode(const http::Decoder& decoder)
{
    return decodeServerToolInput<ToolSearchDocumentsInput>(decoder);
}
Json ToolSearchDocumentsInput::toJSON() const { return encodeServerToolInput(*this); }
std::size_t hashValue(const ToolSearchDocumentsInput& value)
{
    return http::jsonHash(value.toolName.value());
}

} // namespace vx::Components::Schemas
