#include "api/schemas/ToolOutputs.h"

#include "api/schemas/SchemaCoding.h"
#include "platform/http/Composite.h"
#include "platform/http/Hasher.h"

namespace vx::Components::Schemas {
namespace {

using http::encodeMember;

template <typename Schema>
Schema decodeToolOutput(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    Schema value;
    value.toolName = object.required<http::ValueContainer>(ToolOutputCodingKeys::toolName);
    value.output = object.required<typename Schema::OutputPayload>(ToolOutputCodingKeys::output);
    return value;
}

template <typename Schema>
Json encodeToolOutput(const Schema& value)
{
    Json json = Json::object();
    encodeMember(json, ToolOutputCodingKeys::toolName, value.toolName);
    encodeMember(json, ToolOutputCodingKeys::output, value.output);
    return json;
}

template <typename Schema>
std::size_t hashToolOutput(const Schema& value)
{
    http::Hasher hasher;
    hasher.combine(value.toolName);
    hasher.combine(value.output);
    return hasher.finalize();
}

template <typename... Members>
std::size_t hashMembers(const Members&... members)
{
    http::Hasher hasher;
    (hasher.combine(members), ...);
    return hasher.finalize();
}

constexpr std::string_view urlKey = "url";
constexpr std::string_view errorKey = "error";
constexpr std::string_view windowIdKey = "windowId";
constexpr std::string_view displayIdKey = "displayId";

using ToolNamePayload = ToolOutputIn::Value2Payload::FailurePayload::ToolNamePayload;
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

ToolApplyElementPatchOutput::OutputPayload ToolApplyElementPatchOutput::OutputPayload::decode(const http::Decoder& decoder)
{
    return OutputPayload{decoder.object().required<http::ValueContainer>(CodingKeys::success)};
}
Json ToolApplyElementPatchOutput::OutputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::success, success);
    return json;
}
std::size_t hashValue(const ToolApplyElementPatchOutput::OutputPayload& value) { return hashMembers(value.success); }

ToolApplyElementPatchOutput ToolApplyElementPatchOutput::decode(const http::Decoder& decoder)
{
    return decodeToolOutput<ToolApplyElementPatchOutput>(decoder);
}
Json ToolApplyElementPatchOutput::toJSON() const { return encodeToolOutput(*this); }
std::size_t hashValue(const ToolApplyElementPatchOutput& value) { return hashToolOutput(value); }

// captureScreen

using ResultPayloadPayload = ToolCaptureScreenOutput::OutputPayload::ResultPayloadPayload;

ResultPayloadPayload::Value1Payload ResultPayloadPayload::Value1Payload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    return Value1Payload{object.required<QString>(urlKey), object.required<QString>(windowIdKey)};
}
Json ResultPayloadPayload::Value1Payload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, urlKey, url);
    encodeMember(json, windowIdKey, windowId);
    return json;
}
std::size_t hashValue(const ResultPayloadPayload::Value1Payload& value) { return hashMembers(value.url, value.windowId); }

ResultPayloadPayload::Value2Payload ResultPayloadPayload::Value2Payload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    return Value2Payload{object.required<QString>(urlKey), object.required<qint64>(displayIdKey)};
}
Json ResultPayloadPayload::Value2Payload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, urlKey, url);
    encodeMember(json, displayIdKey, displayId);
    return json;
}
std::size_t hashValue(const ResultPayloadPayload::Value2Payload& value) { return hashMembers(value.url, value.displayId); }

ResultPayloadPayload::Value3Payload ResultPayloadPayload::Value3Payload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    return Value3Payload{object.required<QString>(errorKey), object.required<QString>(windowIdKey)};
}
Json ResultPayloadPayload::Value3Payload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, errorKey, error);
    encodeMember(json, windowIdKey, windowId);
    return json;
}
std::size_t hashValue(const ResultPayloadPayload::Value3Payload& value) { return hashMembers(value.error, value.windowId); }

ResultPayloadPayload::Value4Payload ResultPayloadPayload::Value4Payload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    return Value4Payload{object.required<QString>(errorKey), object.required<qint64>(displayIdKey)};
}
Json ResultPayloadPayload::Value4Payload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, errorKey, error);
    encodeMember(json, displayIdKey, displayId);
    return json;
}
std::size_t hashValue(const ResultPayloadPayload::Value4Payload& value) { return hashMembers(value.error, value.displayId); }

ResultPayloadPayload ResultPayloadPayload::decode(const http::Decoder& decoder)
{
    std::vector<std::exception_ptr> errors;
    ResultPayloadPayload value;
    value.value1 = http::decodeAnyOfMember<Value1Payload>(decoder, errors);
    value.value2 = http::decodeAnyOfMember<Value2Payload>(decoder, errors);
    value.value3 = http::decodeAnyOfMember<Value3Payload>(decoder, errors);
    value.value4 = http::decodeAnyOfMember<Value4Payload>(decoder, errors);
    if (!value.value1 && !value.value2 && !value.value3 && !value.value4)
        throw http::DecodingError::noAnyOfMember(decoder.codingPath(), std::move(errors));
    return value;
}

Json ResultPayloadPayload::toJSON() const
{
    Json json = Json::object();
    if (value1)
        http::mergeObject(json, value1->toJSON());
    if (value2)
        http::mergeObject(json, value2->toJSON());
    if (value3)
        http::mergeObject(json, value3->toJSON());
    if (value4)
        http::mergeObject(json, value4->toJSON());
    return json;
}

std::size_t hashValue(const ResultPayloadPayload& value)
{
    return hashMembers(value.value1, value.value2, value.value3, value.value4);
}

ToolCaptureScreenOutput::OutputPayload ToolCaptureScreenOutput::OutputPayload::decode(const http::Decoder& decoder)
{
    return OutputPayload{decoder.object().required<std::vector<ResultPayloadPayload>>(CodingKeys::result)};
}
Json ToolCaptureScreenOutput::OutputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::result, result);
    return json;
}
std::size_t hashValue(const ToolCaptureScreenOutput::OutputPayload& value) { return hashMembers(value.result); }

ToolCaptureScreenOutput ToolCaptureScreenOutput::decode(const http::Decoder& decoder)
{
    return decodeToolOutput<ToolCaptureScreenOutput>(decoder);
}
Json ToolCaptureScreenOutput::toJSON() const { return encodeToolOutput(*this); }
std::size_t hashValue(const ToolCaptureScreenOutput& value) { return hashToolOutput(value); }

// findFiles

using FilesPayloadPayload = ToolFindFilesOutput::OutputPayload::FilesPayloadPayload;

FilesPayloadPayload FilesPayloadPayload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    FilesPayloadPayload value;
    value.path = object.required<QString>(CodingKeys::path);
    value.name = object.required<QString>(CodingKeys::name);
    value.size = object.required<qint64>(CodingKeys::size);
    value.modifiedAt = object.required<double>(CodingKeys::modifiedAt);
    return value;
}
Json FilesPayloadPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::path, path);
    encodeMember(json, CodingKeys::name, name);
    encodeMember(json, CodingKeys::size, size);
    encodeMember(json, CodingKeys::modifiedAt, modifiedAt);
    return json;
}
std::size_t hashValue(const FilesPayloadPayload& value)
{
    return hashMembers(value.path, value.name, value.size, value.modifiedAt);
}

ToolFindFilesOutput::OutputPayload ToolFindFilesOutput::OutputPayload::decode(const http::Decoder& decoder)
{
    return OutputPayload{decoder.object().required<std::vector<FilesPayloadPayload>>(CodingKeys::files)};
}
Json ToolFindFilesOutput::OutputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::files, files);
    return json;
}
std::size_t hashValue(const ToolFindFilesOutput::OutputPayload& value) { return hashMembers(value.files); }

ToolFindFilesOutput ToolFindFilesOutput::decode(const http::Decoder& decoder)
{
    return decodeToolOutput<ToolFindFilesOutput>(decoder);
}
Json ToolFindFilesOutput::toJSON() const { return encodeToolOutput(*this); }
std::size_t hashValue(const ToolFindFilesOutput& value) { return hashToolOutput(value); }

// getOnScreenWindowContents and getOnScreenWindowList

OnScreenWindowsOutputPayload OnScreenWindowsOutputPayload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    return OnScreenWindowsOutputPayload{object.required<QString>(CodingKeys::result),
                                        object.required<double>(CodingKeys::timestamp)};
}
Json OnScreenWindowsOutputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::result, result);
    encodeMember(json, CodingKeys::timestamp, timestamp);
    return json;
}
std::size_t hashValue(const OnScreenWindowsOutputPayload& value) { return hashMembers(value.result, value.timestamp); }

ToolGetOnScreenWindowContentsOutput ToolGetOnScreenWindowContentsOutput::decode(const http::Decoder& decoder)
{
    return decodeToolOutput<ToolGetOnScreenWindowContentsOutput>(decoder);
}
Json ToolGetOnScreenWindowContentsOutput::toJSON() const { return encodeToolOutput(*this); }
std::size_t hashValue(const ToolGetOnScreenWindowContentsOutput& value) { return hashToolOutput(value); }

ToolGetOnScreenWindowListOutput ToolGetOnScreenWindowListOutput::decode(const http::Decoder& decoder)
{
    return decodeToolOutput<ToolGetOnScreenWindowListOutput>(decoder);
}
Json ToolGetOnScreenWindowListOutput::toJSON() const { return encodeToolOutput(*this); }
std::size_t hashValue(const ToolGetOnScreenWindowListOutput& value) { return hashToolOutput(value); }

// listDirectory

using ItemsPayloadPayload = ToolListDirectoryOutput::OutputPayload::ItemsPayloadPayload;

ItemsPayloadPayload ItemsPayloadPayload::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    ItemsPayloadPayload value;
    value.name = object.required<QString>(CodingKeys::name);
    value.path = object.required<QString>(CodingKeys::path);
    {
        const Json* type = object.find(CodingKeys::type);
        if (!type)
            object.keyNotFound(CodingKeys::type);
        const http::Decoder::Link link{decoder.link(), CodingKeys::type, 0, false};
        const http::Decoder typeDecoder(*type, &link);
        if (type->is_null())
            typeDecoder.valueNotFound("typePayload");
        value.type = coding::decodeEnum(typeDecoder, "typePayload", itemTypes);
    }
    value.size = object.optional<qint64>(CodingKeys::size);
    value.modifiedAt = object.required<double>(CodingKeys::modifiedAt);
    return value;
}
Json ItemsPayloadPayload::toJSON() const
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
    return hashMembers(value.name, value.path, QString::fromLatin1(coding::rawValue(value.type, itemTypes)), value.size,
                       value.modifiedAt);
}

ToolListDirectoryOutput::OutputPayload ToolListDirectoryOutput::OutputPayload::decode(const http::Decoder& decoder)
{
    return OutputPayload{decoder.object().required<std::vector<ItemsPayloadPayload>>(CodingKeys::items)};
}
Json ToolListDirectoryOutput::OutputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::items, items);
    return json;
}
std::size_t hashValue(const ToolListDirectoryOutput::OutputPayload& value) { return hashMembers(value.items); }

ToolListDirectoryOutput ToolListDirectoryOutput::decode(const http::Decoder& decoder)
{
    return decodeToolOutput<ToolListDirectoryOutput>(decoder);
}
Json ToolListDirectoryOutput::toJSON() const { return encodeToolOutput(*this); }
std::size_t hashValue(const ToolListDirectoryOutput& value) { return hashToolOutput(value); }

// readFile

ToolReadFileOutput::OutputPayload ToolReadFileOutput::OutputPayload::decode(const http::Decoder& decoder)
{
    return OutputPayload{decoder.object().required<QString>(CodingKeys::url)};
}
Json ToolReadFileOutput::OutputPayload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::url, url);
    return json;
}
std::size_t hashValue(const ToolReadFileOutput::OutputPayload& value) { return hashMembers(value.url); }

ToolReadFileOutput ToolReadFileOutput::decode(const http::Decoder& decoder)
{
    return decodeToolOutput<ToolReadFileOutput>(decoder);
}
Json ToolReadFileOutput::toJSON() const { return encodeToolOutput(*this); }
std::size_t hashValue(const ToolReadFileOutput& value) { return hashToolOutput(value); }

// The add-tool-output body

ToolOutputIn::Value1Payload ToolOutputIn::Value1Payload::decode(const http::Decoder& decoder)
{
    return Value1Payload{decoder.object().required<QString>(CodingKeys::toolCallId)};
}
Json ToolOutputIn::Value1Payload::toJSON() const
{
    Json json = Json::object();
    encodeMember(json, CodingKeys::toolCallId, toolCallId);
    return json;
}
std::size_t hashValue(const ToolOutputIn::Value1Payload& value) { return hashMembers(value.toolCallId); }

using OutputChoice = ToolOutputIn::Value2Payload::Value1Payload;

OutputChoice OutputChoice::decode(const http::Decoder& decoder)
{
    return OutputChoice(http::decodeOneOf<Value>(decoder, discriminator, mapping));
}
Json OutputChoice::toJSON() const
{
    return http::encodeOneOf(value_);
}
std::size_t hashValue(const OutputChoice& value)
{
    http::Hasher hasher;
    http::combineOneOf(hasher, value.value_);
    return hasher.finalize();
}

using Failure = ToolOutputIn::Value2Payload::FailurePayload;

std::string_view Failure::rawValue(ToolNamePayload name)
{
    return coding::rawValue(name, toolNames);
}

Failure Failure::decode(const http::Decoder& decoder)
{
    const http::ObjectDecoder object = decoder.object();
    Failure value;
    {
        const Json* name = object.find(CodingKeys::toolName);
        if (!name)
            object.keyNotFound(CodingKeys::toolName);
        const http::Decoder::Link link{decoder.link(), CodingKeys::toolName, 0, false};
        const http::Decoder nameDecoder(*name, &link);
        if (name->is_null())
            nameDecoder.valueNotFound("ToolNamePayload");
        value.toolName = coding::decodeEnum(nameDecoder, "ToolNamePayload", toolNames);
    }
    value.errorText = object.required<QString>(CodingKeys::errorText);
    return value;
}
Json Failure::toJSON() const
{
    Json json = Json::object();
    json[std::string(CodingKeys::toolName)] = std::string(rawValue(toolName));
    encodeMember(json, CodingKeys::errorText, errorText);
    return json;
}
std::size_t hashValue(const Failure& value)
{
    return hashMembers(QString::fromLatin1(Failure::rawValue(value.toolName)), value.errorText);
}

ToolOutputIn::Value2Payload ToolOutputIn::Value2Payload::decode(const http::Decoder& decoder)
{
    std::vector<std::exception_ptr> errors;
    Value2Payload value;
    value.value1 = http::decodeAnyOfMember<Value1Payload>(decoder, errors);
    value.value2 = http::decodeAnyOfMember<FailurePayload>(decoder, errors);
    if (!value.value1 && !value.value2)
        throw http::DecodingError::noAnyOfMember(decoder.codingPath(), std::move(errors));
    return value;
}
Json ToolOutputIn::Value2Payload::toJSON() const
{
    Json json = Json::object();
    if (value1)
        http::mergeObject(json, value1->toJSON());
    if (value2)
        http::mergeObject(json, value2->toJSON());
    return json;
}
std::size_t hashValue(const ToolOutputIn::Value2Payload& value) { return hashMembers(value.value1, value.value2); }

ToolOutputIn ToolOutputIn::decode(const http::Decoder& decoder)
{
    ToolOutputIn value{Value1Payload::decode(decoder), Value2Payload::decode(decoder)};
    return value;
}
Json ToolOutputIn::toJSON() const
{
    Json json = value1.toJSON();
    http::mergeObject(json, value2.toJSON());
    return json;
}
std::size_t hashValue(const ToolOutputIn& value) { return hashMembers(value.value1, value.value2); }

} // namespace vx::Components::Schemas
