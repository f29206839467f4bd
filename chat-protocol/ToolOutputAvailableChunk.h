#pragma once

#include "chat-protocol/ChatPayload.h"
#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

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

    static ToolOutputAvailableChunk fromJson(const Json& value)
    {
        const JsonReader reader(value);
        auto toolCallId = reader.requiredString("toolCallId");
        auto providerExecuted = reader.optionalBool("providerExecuted");
        auto dynamic = reader.optionalBool("dynamic");
        auto preliminary = reader.optionalBool("preliminary");
        return ToolOutputAvailableChunk(std::move(toolCallId), providerExecuted, dynamic, preliminary,
                                        Output::fromJson(value));
    }
    static ToolOutputAvailableChunk decode(const Json& value) { return fromJson(value); }

    const QString& toolCallId() const noexcept { return toolCallId_; }
    const Output& output() const noexcept { return output_; }
    std::optional<bool> providerExecuted() const noexcept { return providerExecuted_; }
    std::optional<bool> dynamic() const noexcept { return dynamic_; }
    std::optional<bool> preliminary() const noexcept { return preliminary_; }

    friend bool operator==(const ToolOutputAvailableChunk& a, const ToolOutputAvailableChunk& b)
    {
        return a.toolCallId_ == b.toolCallId_ && a.providerExecuted_ == b.providerExecuted_
            && a.dynamic_ == b.dynamic_ && a.preliminary_ == b.preliminary_ && bool(a.output_ == b.output_);
    }
    friend std::size_t hashValue(const ToolOutputAvailableChunk& chunk)
    {
        Hasher hasher;
        hasher.add(chunk.toolCallId_);
        hasher.add(chunk.providerExecuted_);
        hasher.add(chunk.dynamic_);
        hasher.add(chunk.preliminary_);
        hasher.add(chunk.output_);
        return hasher.result();
    }

private:
    QString toolCallId_;
    std::optional<bool> providerExecuted_;
    std::optional<bool> dynamic_;
    std::optional<bool> preliminary_;
    Output output_;
};

} // namespace vx
