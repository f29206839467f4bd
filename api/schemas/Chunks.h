#pragma once

// The three chunks of the UI message stream that carry this application's payloads, and
// the payload types of the application's chat message. Each chunk is one flat object that
// two members read: the envelope's own keys and the payload.

#include "api/schemas/DataPayloads.h"
#include "context/model/SelectionContextData.h"
#include "api/schemas/ToolInputs.h"
#include "chat-protocol/message/ProviderMetadata.h"
#include "core/json/Json.h"
#include "core/json/JsonCoding.h"
#include "core/json/ValueContainer.h"

#include <QString>

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <variant>

namespace vx::Components::Schemas {

// A "data-..." chunk.
struct DataChunk {
    static constexpr std::string_view schemaName = "DataChunk";

    struct Envelope {
        static constexpr std::string_view schemaName = "Envelope";
        struct CodingKeys {
            static constexpr std::string_view type = "type";
            static constexpr std::string_view id = "id";
            static constexpr std::string_view transient = "transient";
        };
        QString type;
        std::optional<QString> id;
        std::optional<bool> transient;

        static Envelope decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const Envelope&, const Envelope&) = default;
        friend std::size_t hashValue(const Envelope& value);
    };

    // The data payload, chosen by its own "type"; the payload of the application's data parts.
    class Data {
    public:
        static constexpr std::string_view schemaName = "Data";
        enum class Case {
            dataPrefetchedOnScreenWindowContents,
            dataPrefetchedOnScreenWindowList,
            dataSelectionContext,
            dataSelectionContextPreview
        };
        using Value = std::variant<DataPrefetchedOnScreenWindowContents, DataPrefetchedOnScreenWindowList,
                                   SelectionContextData, DataSelectionContextPreview>;
        static constexpr std::string_view discriminator = "type";
        static constexpr std::array<std::string_view, 4> mapping = {"data-prefetchedOnScreenWindowContents",
                                                                    "data-prefetchedOnScreenWindowList",
                                                                    "data-selectionContext", "data-selectionContextPreview"};

        template <typename Payload>
        requires std::is_constructible_v<Value, Payload> Data(Payload payload) : value_(std::move(payload)) {}

        Case kind() const { return Case(value_.index()); }
        const Value& value() const { return value_; }
        template <typename T>
        const T* getIf() const
        {
            return std::get_if<T>(&value_);
        }

        static Data decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const Data&, const Data&) = default;
        friend std::size_t hashValue(const Data& value);

    private:
        Value value_;
    };

    Envelope envelope;
    Data payload;

    static DataChunk decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const DataChunk&, const DataChunk&) = default;
    friend std::size_t hashValue(const DataChunk& value);

    // What the message builder reads of a data chunk.
    const QString& type() const { return envelope.type; }
    const std::optional<QString>& id() const { return envelope.id; }
    const Data& data() const { return payload; }
    std::optional<bool> transient() const { return envelope.transient; }
};

// A "tool-input-available" chunk: a tool call's complete input.
struct ToolInputAvailableChunk {
    static constexpr std::string_view schemaName = "ToolInputAvailableChunk";

    struct Envelope {
        static constexpr std::string_view schemaName = "Envelope";
        struct CodingKeys {
            static constexpr std::string_view toolCallId = "toolCallId";
            static constexpr std::string_view toolName = "toolName";
            static constexpr std::string_view providerExecuted = "providerExecuted";
            static constexpr std::string_view providerMetadata = "providerMetadata";
            static constexpr std::string_view dynamic = "dynamic";
        };

        // Provider name to key to any JSON value.
        struct ProviderMetadataPayload {
            static constexpr std::string_view schemaName = "ProviderMetadataPayload";
            struct AdditionalPropertiesPayload {
                static constexpr std::string_view schemaName = "AdditionalPropertiesPayload";
                std::map<QString, json::ValueContainer> additionalProperties;

                static AdditionalPropertiesPayload decode(const json::Decoder& decoder);
                Json toJson() const;
                friend bool operator==(const AdditionalPropertiesPayload&, const AdditionalPropertiesPayload&) = default;
                friend std::size_t hashValue(const AdditionalPropertiesPayload& value);
            };
            std::map<QString, AdditionalPropertiesPayload> additionalProperties;

            static ProviderMetadataPayload decode(const json::Decoder& decoder);
            Json toJson() const;
            friend bool operator==(const ProviderMetadataPayload&, const ProviderMetadataPayload&) = default;
            friend std::size_t hashValue(const ProviderMetadataPayload& value);
        };

        QString toolCallId;
        QString toolName;
        std::optional<bool> providerExecuted;
        std::optional<ProviderMetadataPayload> providerMetadata;
        std::optional<bool> dynamic;

        static Envelope decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const Envelope&, const Envelope&) = default;
        friend std::size_t hashValue(const Envelope& value);
    };

    // The tool input, chosen by "toolName"; the input of the application's tool parts.
    class Input {
    public:
        static constexpr std::string_view schemaName = "Input";
        enum class Case {
            applyElementPatch,
            captureScreen,
            findFiles,
            getOnScreenWindowContents,
            getOnScreenWindowList,
            listDirectory,
            readFile,
            searchConversationHistory,
            searchDocuments
        };
        using Value =
            std::variant<ToolApplyElementPatchInput, ToolCaptureScreenInput, ToolFindFilesInput,
                         ToolGetOnScreenWindowContentsInput, ToolGetOnScreenWindowListInput, ToolListDirectoryInput,
                         ToolReadFileInput, ToolSearchConversationHistoryInput, ToolSearchDocumentsInput>;
        static constexpr std::string_view discriminator = "toolName";
        static constexpr std::array<std::string_view, 9> mapping = {
            "applyElementPatch",     "captureScreen", "findFiles", "getOnScreenWindowContents",
            "getOnScreenWindowList", "listDirectory", "readFile",  "searchConversationHistory",
            "searchDocuments"};

        template <typename T>
        requires std::is_constructible_v<Value, T> Input(T input) : value_(std::move(input)) {}

        Case kind() const { return Case(value_.index()); }
        const Value& value() const { return value_; }
        template <typename T>
        const T* getIf() const
        {
            return std::get_if<T>(&value_);
        }

        static Input decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const Input&, const Input&) = default;
        friend std::size_t hashValue(const Input& value);

    private:
        Value value_;
    };

    Envelope envelope;
    Input payload;

    static ToolInputAvailableChunk decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolInputAvailableChunk&, const ToolInputAvailableChunk&) = default;
    friend std::size_t hashValue(const ToolInputAvailableChunk& value);

    // What the message builder reads of the chunk. The provider metadata is decoded (and must
    // be well formed) but not handed on.
    const QString& toolCallId() const { return envelope.toolCallId; }
    const QString& toolName() const { return envelope.toolName; }
    const Input& input() const { return payload; }
    std::optional<bool> providerExecuted() const { return envelope.providerExecuted; }
    std::optional<ProviderMetadata> providerMetadata() const { return std::nullopt; }
    std::optional<bool> dynamic() const { return envelope.dynamic; }
};

// A "tool-output-available" chunk. Its output is never read: every tool part's output in
// this application is the empty value.
struct ToolOutputAvailableChunk {
    static constexpr std::string_view schemaName = "ToolOutputAvailableChunk";

    struct Envelope {
        static constexpr std::string_view schemaName = "Envelope";
        struct CodingKeys {
            static constexpr std::string_view toolCallId = "toolCallId";
            static constexpr std::string_view providerExecuted = "providerExecuted";
            static constexpr std::string_view dynamic = "dynamic";
            static constexpr std::string_view preliminary = "preliminary";
        };
        QString toolCallId;
        std::optional<bool> providerExecuted;
        std::optional<bool> dynamic;
        std::optional<bool> preliminary;

        static Envelope decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const Envelope&, const Envelope&) = default;
        friend std::size_t hashValue(const Envelope& value);
    };

    // An object with no properties: reads nothing, writes {} alone and nothing in the chunk.
    struct Output {
        static constexpr std::string_view schemaName = "Output";

        static Output decode(const json::Decoder&) { return {}; }
        Json toJson() const { return Json::object(); }
        friend bool operator==(const Output&, const Output&) { return true; }
        friend std::size_t hashValue(const Output&) { return 0x5bd1e995; }
    };

    Envelope envelope;
    Output payload;

    static ToolOutputAvailableChunk decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolOutputAvailableChunk&, const ToolOutputAvailableChunk&) = default;
    friend std::size_t hashValue(const ToolOutputAvailableChunk& value);
    const QString& toolCallId() const { return envelope.toolCallId; }
    Output output() const { return {}; }
    std::optional<bool> providerExecuted() const { return envelope.providerExecuted; }
    std::optional<bool> dynamic() const { return envelope.dynamic; }
    std::optional<bool> preliminary() const { return envelope.preliminary; }
};

} // namespace vx::Components::Schemas
