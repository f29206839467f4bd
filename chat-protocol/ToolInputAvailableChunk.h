#pragma once

#include "chat-protocol/ChatPayload.h"
#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"
#include "chat-protocol/ProviderMetadata.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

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

    static ToolInputAvailableChunk fromJson(const Json& value)
    {
        const JsonReader reader(value);
        auto toolCallId = reader.requiredString("toolCallId");
        auto toolName = reader.requiredString("toolName");
        auto providerExecuted = reader.optionalBool("providerExecuted");
        auto providerMetadata = reader.optional<ProviderMetadata>("providerMetadata");
        auto dynamic = reader.optionalBool("dynamic");
        return ToolInputAvailableChunk(std::move(toolCallId), std::move(toolName), providerExecuted,
                                       std::move(providerMetadata), dynamic, Input::fromJson(value));
    }
    static ToolInputAvailableChunk decode(const Json& value) { return fromJson(value); }

    const QString& toolCallId() const noexcept { return toolCallId_; }
    const QString& toolName() const noexcept { return toolName_; }
    const Input& input() const noexcept { return input_; }
    std::optional<bool> providerExecuted() const noexcept { return providerExecuted_; }
    const std::optional<ProviderMetadata>& providerMetadata() const noexcept { return providerMetadata_; }
    std::optional<bool> dynamic() const noexcept { return dynamic_; }

    friend bool operator==(const ToolInputAvailableChunk& a, const ToolInputAvailableChunk& b)
    {
        return a.toolCallId_ == b.toolCallId_ && a.toolName_ == b.toolName_
            && a.providerExecuted_ == b.providerExecuted_ && a.providerMetadata_ == b.providerMetadata_
            && a.dynamic_ == b.dynamic_ && bool(a.input_ == b.input_);
    }
    friend std::size_t hashValue(const ToolInputAvailableChunk& chunk)
    {
        Hasher hasher;
        hasher.add(chunk.toolCallId_);
        hasher.add(chunk.toolName_);
        hasher.add(chunk.providerExecuted_);
        hasher.add(chunk.providerMetadata_);
        hasher.add(chunk.dynamic_);
        hasher.add(chunk.input_);
        return hasher.result();
    }

private:
    QString toolCallId_;
    QString toolName_;
    std::optional<bool> providerExecuted_;
    std::optional<ProviderMetadata> providerMetadata_;
    std::optional<bool> dynamic_;
    Input input_;
};

} // namespace vx
