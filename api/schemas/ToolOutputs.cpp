#include "api/schemas/ToolOutputs.h"

#include "api/schemas/SchemaCoding.h"
#include "core/json/Composite.h"

namespace vx::Components::Schemas {
namespace {

using coding::hashValues;
using coding::member;
using json::encodeMember;

// {"toolName", "output"}: every client tool's output.
template <typename Schema>
constexpr auto toolOutputMembers = std::tuple{
    member(ToolOutputCodingKeys::toolName, &Schema::toolName),
    member(ToolOutputCodingKeys::output, &Schema::output),
};

template <typename Schema>
Schema decodeToolOutput(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, toolOutputMembers<Schema>);
}

template <typename Schema>
Json encodeToolOutput(const Schema& value)
{
    return coding::encodeMembers(value, toolOutputMembers<Schema>);
}

template <typename Schema>
std::size_t hashToolOutput(const Schema& value)
{
    return coding::hashMembers(value, toolOutputMembers<Schema>);
}

using ApplyElementPatchOutput = ToolApplyElementPatchOutput::OutputPayload;
constexpr auto applyElementPatchOutputMembers = std::tuple{
    member(ApplyElementPatchOutput::CodingKeys::success, &ApplyElementPatchOutput::success),
};

using CaptureScreenOutput = ToolCaptureScreenOutput::OutputPayload;
constexpr auto captureScreenOutputMembers = std::tuple{
    member(CaptureScreenOutput::CodingKeys::result, &CaptureScreenOutput::result),
};

using FindFilesOutput = ToolFindFilesOutput::OutputPayload;
constexpr auto findFilesOutputMembers = std::tuple{
    member(FindFilesOutput::CodingKeys::files, &FindFilesOutput::files),
};

using ListDirectoryOutput = ToolListDirectoryOutput::OutputPayload;
constexpr auto listDirectoryOutputMembers = std::tuple{
    member(ListDirectoryOutput::CodingKeys::items, &ListDirectoryOutput::items),
};

using ReadFileOutput = ToolReadFileOutput::OutputPayload;
constexpr auto readFileOutputMembers = std::tuple{
    member(ReadFileOutput::CodingKeys::url, &ReadFileOutput::url),
};

using ToolCall = ToolOutputIn::ToolCall;
constexpr auto toolCallMembers = std::tuple{
    member(ToolCall::CodingKeys::toolCallId, &ToolCall::toolCallId),
};

constexpr std::string_view urlKey = "url";
constexpr std::string_view errorKey = "error";
constexpr std::string_view windowIdKey = "windowId";
constexpr std::string_view displayIdKey = "displayId";

using ResultPayloadPayload = ToolCaptureScreenOutput::OutputPayload::ResultPayloadPayload;
constexpr auto windowCapturedMembers = std::tuple{
    member(urlKey, &ResultPayloadPayload::WindowCaptured::url),
    member(windowIdKey, &ResultPayloadPayload::WindowCaptured::windowId),
};
constexpr auto displayCapturedMembers = std::tuple{
    member(urlKey, &ResultPayloadPayload::DisplayCaptured::url),
    member(displayIdKey, &ResultPayloadPayload::DisplayCaptured::displayId),
};
constexpr auto windowFailedMembers = std::tuple{
    member(errorKey, &ResultPayloadPayload::WindowFailed::error),
    member(windowIdKey, &ResultPayloadPayload::WindowFailed::windowId),
};
constexpr auto displayFailedMembers = std::tuple{
    member(errorKey, &ResultPayloadPayload::DisplayFailed::error),
    member(displayIdKey, &ResultPayloadPayload::DisplayFailed::displayId),
};

using FilesPayloadPayload = ToolFindFilesOutput::OutputPayload::FilesPayloadPayload;
constexpr auto fileMembers = std::tuple{
    member(FilesPayloadPayload::CodingKeys::path, &FilesPayloadPayload::path),
    member(FilesPayloadPayload::CodingKeys::name, &FilesPayloadPayload::name),
    member(FilesPayloadPayload::CodingKeys::size, &FilesPayloadPayload::size),
    member(FilesPayloadPayload::CodingKeys::modifiedAt, &FilesPayloadPayload::modifiedAt),
};

constexpr auto onScreenWindowsMembers = std::tuple{
    member(OnScreenWindowsOutputPayload::CodingKeys::result, &OnScreenWindowsOutputPayload::result),
    member(OnScreenWindowsOutputPayload::CodingKeys::timestamp, &OnScreenWindowsOutputPayload::timestamp),
};

using ToolNamePayload = ToolOutputIn::Result::Failure::ToolNamePayload;
constexpr std::array<std::pair<ToolNamePayload, std::string_view>, 7> toolNames = {{
    {ToolNamePayload::applyElementPatch, "applyElementPatch"},
    {ToolNamePayload::captureScreen, "captureScreen"},
    {ToolNamePayload::findFiles, "findFiles"},
    {ToolNamePayload::getOnScreenWindowContents, "getOnScreenWindowContents"},
    {ToolNamePayload::getOnScreenWindowList, "getOnScreenWindowList"},
    {ToolNamePayload::listDirectory, "listDirectory"},
    {ToolNamePayload::readFile, "readFile"},
}};

using ItemType = ToolListDirectoryOutput::OutputPayload::ItemsPayloadPayload::typePayload;
constexpr std::array<std::pair<ItemType, std::string_view>, 2> itemTypes = {{
    {ItemType::file, "file"},
    {ItemType::directory, "directory"},
}};

} // namespace

// applyElementPatch

ApplyElementPatchOutput ApplyElementPatchOutput::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, applyElementPatchOutputMembers);
}
Json ApplyElementPatchOutput::toJson() const
{
    return coding::encodeMembers(*this, applyElementPatchOutputMembers);
}
std::size_t hashValue(const ApplyElementPatchOutput& value)
{
    return coding::hashMembers(value, applyElementPatchOutputMembers);
}

ToolApplyElementPatchOutput ToolApplyElementPatchOutput::decode(const json::Decoder& decoder)
{
    return decodeToolOutput<ToolApplyElementPatchOutput>(decoder);
}
Json ToolApplyElementPatchOutput::toJson() const
{
    return encodeToolOutput(*this);
}
std::size_t hashValue(const ToolApplyElementPatchOutput& value)
{
    return hashToolOutput(value);
}

// captureScreen

ResultPayloadPayload::WindowCaptured ResultPayloadPayload::WindowCaptured::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, windowCapturedMembers);
}
Json ResultPayloadPayload::WindowCaptured::toJson() const
{
    return coding::encodeMembers(*this, windowCapturedMembers);
}
std::size_t hashValue(const ResultPayloadPayload::WindowCaptured& value)
{
    return coding::hashMembers(value, windowCapturedMembers);
}

ResultPayloadPayload::DisplayCaptured ResultPayloadPayload::DisplayCaptured::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, displayCapturedMembers);
}
Json ResultPayloadPayload::DisplayCaptured::toJson() const
{
    return coding::encodeMembers(*this, displayCapturedMembers);
}
std::size_t hashValue(const ResultPayloadPayload::DisplayCaptured& value)
{
    return coding::hashMembers(value, displayCapturedMembers);
}

ResultPayloadPayload::WindowFailed ResultPayloadPayload::WindowFailed::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, windowFailedMembers);
}
Json ResultPayloadPayload::WindowFailed::toJson() const
{
    return coding::encodeMembers(*this, windowFailedMembers);
}
std::size_t hashValue(const ResultPayloadPayload::WindowFailed& value)
{
    return coding::hashMembers(value, windowFailedMembers);
}

ResultPayloadPayload::DisplayFailed ResultPayloadPayload::DisplayFailed::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, displayFailedMembers);
}
Json ResultPayloadPayload::DisplayFailed::toJson() const
{
    return coding::encodeMembers(*this, displayFailedMembers);
}
std::size_t hashValue(const ResultPayloadPayload::DisplayFailed& value)
{
    return coding::hashMembers(value, displayFailedMembers);
}

ResultPayloadPayload ResultPayloadPayload::decode(const json::Decoder& decoder)
{
    return coding::decodeAnyOf(decoder, &ResultPayloadPayload::windowCaptured, &ResultPayloadPayload::displayCaptured,
                               &ResultPayloadPayload::windowFailed, &ResultPayloadPayload::displayFailed);
}
Json ResultPayloadPayload::toJson() const
{
    return coding::encodeAnyOf(*this, &ResultPayloadPayload::windowCaptured, &ResultPayloadPayload::displayCaptured,
                               &ResultPayloadPayload::windowFailed, &ResultPayloadPayload::displayFailed);
}
std::size_t hashValue(const ResultPayloadPayload& value)
{
    return hashValues(value.windowCaptured, value.displayCaptured, value.windowFailed, value.displayFailed);
}

CaptureScreenOutput CaptureScreenOutput::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, captureScreenOutputMembers);
}
Json CaptureScreenOutput::toJson() const
{
    return coding::encodeMembers(*this, captureScreenOutputMembers);
}
std::size_t hashValue(const CaptureScreenOutput& value)
{
    return coding::hashMembers(value, captureScreenOutputMembers);
}

ToolCaptureScreenOutput ToolCaptureScreenOutput::decode(const json::Decoder& decoder)
{
    return decodeToolOutput<ToolCaptureScreenOutput>(decoder);
}
Json ToolCaptureScreenOutput::toJson() const
{
    return encodeToolOutput(*this);
}
std::size_t hashValue(const ToolCaptureScreenOutput& value)
{
    return hashToolOutput(value);
}

// findFiles

FilesPayloadPayload FilesPayloadPayload::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, fileMembers);
}
Json FilesPayloadPayload::toJson() const
{
    return coding::encodeMembers(*this, fileMembers);
}
std::size_t hashValue(const FilesPayloadPayload& value)
{
    return coding::hashMembers(value, fileMembers);
}

FindFilesOutput FindFilesOutput::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, findFilesOutputMembers);
}
Json FindFilesOutput::toJson() const
{
    return coding::encodeMembers(*this, findFilesOutputMembers);
}
std::size_t hashValue(const FindFilesOutput& value)
{
    return coding::hashMembers(value, findFilesOutputMembers);
}

ToolFindFilesOutput ToolFindFilesOutput::decode(const json::Decoder& decoder)
{
    return decodeToolOutput<ToolFindFilesOutput>(decoder);
}
Json ToolFindFilesOutput::toJson() const
{
    return encodeToolOutput(*this);
}
std::size_t hashValue(const ToolFindFilesOutput& value)
{
    return hashToolOutput(value);
}

// getOnScreenWindowContents and getOnScreenWindowList

OnScreenWindowsOutputPayload OnScreenWindowsOutputPayload::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, onScreenWindowsMembers);
}
Json OnScreenWindowsOutputPayload::toJson() const
{
    return coding::encodeMembers(*this, onScreenWindowsMembers);
}
std::size_t hashValue(const OnScreenWindowsOutputPayload& value)
{
    return coding::hashMembers(value, onScreenWindowsMembers);
}

ToolGetOnScreenWindowContentsOutput ToolGetOnScreenWindowContentsOutput::decode(const json::Decoder& decoder)
{
    return decodeToolOutput<ToolGetOnScreenWindowContentsOutput>(decoder);
}
Json ToolGetOnScreenWindowContentsOutput::toJson() const
{
    return encodeToolOutput(*this);
}
std::size_t hashValue(const ToolGetOnScreenWindowContentsOutput& value)
{
    return hashToolOutput(value);
}

ToolGetOnScreenWindowListOutput ToolGetOnScreenWindowListOutput::decode(const json::Decoder& decoder)
{
    return decodeToolOutput<ToolGetOnScreenWindowListOutput>(decoder);
}
Json ToolGetOnScreenWindowListOutput::toJson() const
{
    return encodeToolOutput(*this);
}
std::size_t hashValue(const ToolGetOnScreenWindowListOutput& value)
{
    return hashToolOutput(value);
}

// listDirectory

using ItemsPayloadPayload = ToolListDirectoryOutput::OutputPayload::ItemsPayloadPayload;

ItemsPayloadPayload ItemsPayloadPayload::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    ItemsPayloadPayload value;
    value.name = object.required<QString>(CodingKeys::name);
    value.path = object.required<QString>(CodingKeys::path);
    value.type = coding::requiredEnum(object, CodingKeys::type, "typePayload", itemTypes);
    value.size = object.optional<qint64>(CodingKeys::size);
    value.modifiedAt = object.required<double>(CodingKeys::modifiedAt);
    return value;
}
Json ItemsPayloadPayload::toJson() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::name, name);
    encodeMember(json, CodingKeys::path, path);
    json[std::string(CodingKeys::type)] = std::string(coding::rawValue(type, itemTypes));
    encodeMember(json, CodingKeys::size, size);
    encodeMember(json, CodingKeys::modifiedAt, modifiedAt);
    return json;
}
std::size_t hashValue(const ItemsPayloadPayload& value)
{
    return hashValues(value.name, value.path, QString::fromLatin1(coding::rawValue(value.type, itemTypes)), value.size,
                      value.modifiedAt);
}

ListDirectoryOutput ListDirectoryOutput::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, listDirectoryOutputMembers);
}
Json ListDirectoryOutput::toJson() const
{
    return coding::encodeMembers(*this, listDirectoryOutputMembers);
}
std::size_t hashValue(const ListDirectoryOutput& value)
{
    return coding::hashMembers(value, listDirectoryOutputMembers);
}

ToolListDirectoryOutput ToolListDirectoryOutput::decode(const json::Decoder& decoder)
{
    return decodeToolOutput<ToolListDirectoryOutput>(decoder);
}
Json ToolListDirectoryOutput::toJson() const
{
    return encodeToolOutput(*this);
}
std::size_t hashValue(const ToolListDirectoryOutput& value)
{
    return hashToolOutput(value);
}

// readFile

ReadFileOutput ReadFileOutput::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, readFileOutputMembers);
}
Json ReadFileOutput::toJson() const
{
    return coding::encodeMembers(*this, readFileOutputMembers);
}
std::size_t hashValue(const ReadFileOutput& value)
{
    return coding::hashMembers(value, readFileOutputMembers);
}

ToolReadFileOutput ToolReadFileOutput::decode(const json::Decoder& decoder)
{
    return decodeToolOutput<ToolReadFileOutput>(decoder);
}
Json ToolReadFileOutput::toJson() const
{
    return encodeToolOutput(*this);
}
std::size_t hashValue(const ToolReadFileOutput& value)
{
    return hashToolOutput(value);
}

// The add-tool-output body

ToolCall ToolCall::decode(const json::Decoder& decoder)
{
    return coding::decodeMembers(decoder, toolCallMembers);
}
Json ToolCall::toJson() const
{
    return coding::encodeMembers(*this, toolCallMembers);
}
std::size_t hashValue(const ToolCall& value)
{
    return coding::hashMembers(value, toolCallMembers);
}

using OutputChoice = ToolOutputIn::Result::Output;

OutputChoice OutputChoice::decode(const json::Decoder& decoder)
{
    return OutputChoice(json::decodeOneOf<Value>(decoder, discriminator, mapping));
}
Json OutputChoice::toJson() const
{
    return json::encodeOneOf(value_);
}
std::size_t hashValue(const OutputChoice& value)
{
    Hasher hasher;
    json::combineOneOf(hasher, value.value_);
    return hasher.finalize();
}

using Failure = ToolOutputIn::Result::Failure;

std::string_view Failure::rawValue(ToolNamePayload name)
{
    return coding::rawValue(name, toolNames);
}

Failure Failure::decode(const json::Decoder& decoder)
{
    const json::ObjectDecoder object = decoder.object();
    Failure value;
    value.toolName = coding::requiredEnum(object, CodingKeys::toolName, "ToolNamePayload", toolNames);
    value.errorText = object.required<QString>(CodingKeys::errorText);
    return value;
}
Json Failure::toJson() const
{
    Json json = Json::object();
    json[std::string(CodingKeys::toolName)] = std::string(rawValue(toolName));
    encodeMember(json, CodingKeys::errorText, errorText);
    return json;
}
std::size_t hashValue(const Failure& value)
{
    return hashValues(QString::fromLatin1(Failure::rawValue(value.toolName)), value.errorText);
}

ToolOutputIn::Result ToolOutputIn::Result::decode(const json::Decoder& decoder)
{
    return coding::decodeAnyOf(decoder, &Result::output, &Result::failure);
}
Json ToolOutputIn::Result::toJson() const
{
    return coding::encodeAnyOf(*this, &Result::output, &Result::failure);
}
std::size_t hashValue(const ToolOutputIn::Result& value)
{
    return hashValues(value.output, value.failure);
}

ToolOutputIn ToolOutputIn::decode(const json::Decoder& decoder)
{
    return coding::decodeAllOf<ToolOutputIn>(decoder);
}
Json ToolOutputIn::toJson() const
{
    return coding::encodeAllOf(*this);
}
std::size_t hashValue(const ToolOutputIn& value)
{
    return hashValues(value.envelope, value.payload);
}

} // namespace vx::Components::Schemas
