#pragma once

// Generic chunk types over a payload that reads itself from the whole chunk object: the shape of
// the application's own chunk types, for tests, benchmarks and fuzzers of the chat protocol.

#include "chat-protocol/chunks/PayloadChunks.h"
#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx::test {

// A data chunk ("data-" and a name) over a data payload that reads itself from the whole
// chunk object and picks its form by "type". Satisfies AnyDataChunk.
template <ChatPayload DataPayload>
class DataChunk {
public:
    using Data = DataPayload;

    DataChunk(QString type, std::optional<QString> id, std::optional<bool> transient, Data data)
        : type_(std::move(type))
        , id_(std::move(id))
        , transient_(transient)
        , data_(std::move(data))
    {
    }

    static DataChunk decode(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        auto type = object.required<QString>("type");
        auto id = object.optional<QString>("id");
        auto transient = object.optional<bool>("transient");
        return DataChunk(std::move(type), std::move(id), transient, Data::decode(decoder));
    }

    const QString& type() const noexcept { return type_; }
    const std::optional<QString>& id() const noexcept { return id_; }
    const Data& data() const noexcept { return data_; }
    std::optional<bool> transient() const noexcept { return transient_; }

    friend bool operator==(const DataChunk& a, const DataChunk& b)
    {
        return a.type_ == b.type_ && a.id_ == b.id_ && a.transient_ == b.transient_ && bool(a.data_ == b.data_);
    }
    friend std::size_t hashValue(const DataChunk& chunk)
    {
        Hasher hasher;
        hasher.combine(chunk.type_);
        hasher.combine(chunk.id_);
        hasher.combine(chunk.transient_);
        hasher.combine(chunk.data_);
        return hasher.finalize();
    }

private:
    QString type_;
    std::optional<QString> id_;
    std::optional<bool> transient_;
    Data data_;
};

// The "tool-input-available" chunk over a tool input that reads itself from the whole chunk
// object and picks its form by "toolName". Satisfies AnyToolInputAvailableChunk.
template <ChatPayload ToolInput>
class ToolInputAvailableChunk {
public:
    using Input = ToolInput;
    static constexpr QLatin1StringView type{"tool-input-available"};

    ToolInputAvailableChunk(QString toolCallId, QString toolName, std::optional<bool> providerExecuted,
                            std::optional<ProviderMetadata> providerMetadata, std::optional<bool> dynamic, Input input)
        : toolCallId_(std::move(toolCallId))
        , toolName_(std::move(toolName))
        , providerExecuted_(providerExecuted)
        , providerMetadata_(std::move(providerMetadata))
        , dynamic_(dynamic)
        , input_(std::move(input))
    {
    }

    static ToolInputAvailableChunk decode(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        auto toolCallId = object.required<QString>("toolCallId");
        auto toolName = object.required<QString>("toolName");
        auto providerExecuted = object.optional<bool>("providerExecuted");
        auto providerMetadata = object.optional<ProviderMetadata>("providerMetadata");
        auto dynamic = object.optional<bool>("dynamic");
        return ToolInputAvailableChunk(std::move(toolCallId), std::move(toolName), providerExecuted,
                                       std::move(providerMetadata), dynamic, Input::decode(decoder));
    }

    const QString& toolCallId() const noexcept { return toolCallId_; }
    const QString& toolName() const noexcept { return toolName_; }
    const Input& input() const noexcept { return input_; }
    std::optional<bool> providerExecuted() const noexcept { return providerExecuted_; }
    const std::optional<ProviderMetadata>& providerMetadata() const noexcept { return providerMetadata_; }
    std::optional<bool> dynamic() const noexcept { return dynamic_; }

    friend bool operator==(const ToolInputAvailableChunk& a, const ToolInputAvailableChunk& b)
    {
        return a.toolCallId_ == b.toolCallId_ && a.toolName_ == b.toolName_ && a.providerExecuted_ == b.providerExecuted_
               && a.providerMetadata_ == b.providerMetadata_ && a.dynamic_ == b.dynamic_ && bool(a.input_ == b.input_);
    }
    friend std::size_t hashValue(const ToolInputAvailableChunk& chunk)
    {
        Hasher hasher;
        hasher.combine(chunk.toolCallId_);
        hasher.combine(chunk.toolName_);
        hasher.combine(chunk.providerExecuted_);
        hasher.combine(chunk.providerMetadata_);
        hasher.combine(chunk.dynamic_);
        hasher.combine(chunk.input_);
        return hasher.finalize();
    }

private:
    QString toolCallId_;
    QString toolName_;
    std::optional<bool> providerExecuted_;
    std::optional<ProviderMetadata> providerMetadata_;
    std::optional<bool> dynamic_;
    Input input_;
};

// The "tool-output-available" chunk over a tool output that reads itself from the whole
// chunk object. Satisfies AnyToolOutputAvailableChunk.
template <ChatPayload ToolOutput>
class ToolOutputAvailableChunk {
public:
    using Output = ToolOutput;
    static constexpr QLatin1StringView type{"tool-output-available"};

    ToolOutputAvailableChunk(QString toolCallId, std::optional<bool> providerExecuted, std::optional<bool> dynamic,
                             std::optional<bool> preliminary, Output output)
        : toolCallId_(std::move(toolCallId))
        , providerExecuted_(providerExecuted)
        , dynamic_(dynamic)
        , preliminary_(preliminary)
        , output_(std::move(output))
    {
    }

    static ToolOutputAvailableChunk decode(const json::Decoder& decoder)
    {
        const json::ObjectDecoder object = decoder.object();
        auto toolCallId = object.required<QString>("toolCallId");
        auto providerExecuted = object.optional<bool>("providerExecuted");
        auto dynamic = object.optional<bool>("dynamic");
        auto preliminary = object.optional<bool>("preliminary");
        return ToolOutputAvailableChunk(std::move(toolCallId), providerExecuted, dynamic, preliminary,
                                        Output::decode(decoder));
    }

    const QString& toolCallId() const noexcept { return toolCallId_; }
    const Output& output() const noexcept { return output_; }
    std::optional<bool> providerExecuted() const noexcept { return providerExecuted_; }
    std::optional<bool> dynamic() const noexcept { return dynamic_; }
    std::optional<bool> preliminary() const noexcept { return preliminary_; }

    friend bool operator==(const ToolOutputAvailableChunk& a, const ToolOutputAvailableChunk& b)
    {
        return a.toolCallId_ == b.toolCallId_ && a.providerExecuted_ == b.providerExecuted_ && a.dynamic_ == b.dynamic_
               && a.preliminary_ == b.preliminary_ && bool(a.output_ == b.output_);
    }
    friend std::size_t hashValue(const ToolOutputAvailableChunk& chunk)
    {
        Hasher hasher;
        hasher.combine(chunk.toolCallId_);
        hasher.combine(chunk.providerExecuted_);
        hasher.combine(chunk.dynamic_);
        hasher.combine(chunk.preliminary_);
        hasher.combine(chunk.output_);
        return hasher.finalize();
    }

private:
    QString toolCallId_;
    std::optional<bool> providerExecuted_;
    std::optional<bool> dynamic_;
    std::optional<bool> preliminary_;
    Output output_;
};

} // namespace vx::test
