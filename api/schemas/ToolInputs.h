#pragma once

// The input of each tool call, as a "tool-input-available" chunk or a tool part carries it:
// {"toolName": any JSON value, "input": {...}}. The one-of of the tool-input chunk has
// already matched "toolName" to the schema's tool, so the schema keeps it as it came.

#include "core/json/Json.h"
#include "core/json/JsonCoding.h"
#include "core/json/ValueContainer.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vx::Components::Schemas {

struct ToolInputCodingKeys {
    static constexpr std::string_view toolName = "toolName";
    static constexpr std::string_view input = "input";
};

struct ToolApplyElementPatchInput {
    static constexpr std::string_view schemaName = "ToolApplyElementPatchInput";
    using CodingKeys = ToolInputCodingKeys;
    struct InputPayload {
        static constexpr std::string_view schemaName = "InputPayload";
        struct CodingKeys {
            static constexpr std::string_view elementKey = "elementKey";
            static constexpr std::string_view patch = "patch";
        };
        QString elementKey;
        QString patch;

        static InputPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const InputPayload&, const InputPayload&) = default;
        friend std::size_t hashValue(const InputPayload& value);
    };

    json::ValueContainer toolName;
    InputPayload input;

    static ToolApplyElementPatchInput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolApplyElementPatchInput&, const ToolApplyElementPatchInput&) = default;
    friend std::size_t hashValue(const ToolApplyElementPatchInput& value);
};

struct ToolCaptureScreenInput {
    static constexpr std::string_view schemaName = "ToolCaptureScreenInput";
    using CodingKeys = ToolInputCodingKeys;
    struct InputPayload {
        static constexpr std::string_view schemaName = "InputPayload";
        struct CodingKeys {
            static constexpr std::string_view windowIds = "windowIds";
            static constexpr std::string_view bundleId = "bundleId";
            static constexpr std::string_view displayIds = "displayIds";
            static constexpr std::string_view allScreens = "allScreens";
        };
        std::optional<std::vector<QString>> windowIds;
        std::optional<QString> bundleId;
        std::optional<std::vector<qint64>> displayIds;
        // Every display when this is the JSON value true.
        std::optional<json::ValueContainer> allScreens;

        static InputPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const InputPayload&, const InputPayload&) = default;
        friend std::size_t hashValue(const InputPayload& value);
    };

    json::ValueContainer toolName;
    InputPayload input;

    static ToolCaptureScreenInput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolCaptureScreenInput&, const ToolCaptureScreenInput&) = default;
    friend std::size_t hashValue(const ToolCaptureScreenInput& value);
};

struct ToolFindFilesInput {
    static constexpr std::string_view schemaName = "ToolFindFilesInput";
    using CodingKeys = ToolInputCodingKeys;
    struct InputPayload {
        static constexpr std::string_view schemaName = "InputPayload";
        struct CodingKeys {
            static constexpr std::string_view directory = "directory";
            static constexpr std::string_view pattern = "pattern";
            static constexpr std::string_view maxResults = "maxResults";
        };
        QString directory;
        QString pattern;
        std::optional<qint64> maxResults;

        static InputPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const InputPayload&, const InputPayload&) = default;
        friend std::size_t hashValue(const InputPayload& value);
    };

    json::ValueContainer toolName;
    InputPayload input;

    static ToolFindFilesInput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolFindFilesInput&, const ToolFindFilesInput&) = default;
    friend std::size_t hashValue(const ToolFindFilesInput& value);
};

struct ToolGetOnScreenWindowContentsInput {
    static constexpr std::string_view schemaName = "ToolGetOnScreenWindowContentsInput";
    using CodingKeys = ToolInputCodingKeys;
    struct InputPayload {
        static constexpr std::string_view schemaName = "InputPayload";
        struct CodingKeys {
            static constexpr std::string_view windowId = "windowId";
            static constexpr std::string_view allWindows = "allWindows";
        };
        std::optional<QString> windowId;
        // Every window when this is the JSON value true.
        std::optional<json::ValueContainer> allWindows;

        static InputPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const InputPayload&, const InputPayload&) = default;
        friend std::size_t hashValue(const InputPayload& value);
    };

    json::ValueContainer toolName;
    InputPayload input;

    static ToolGetOnScreenWindowContentsInput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolGetOnScreenWindowContentsInput&, const ToolGetOnScreenWindowContentsInput&) = default;
    friend std::size_t hashValue(const ToolGetOnScreenWindowContentsInput& value);
};

struct ToolGetOnScreenWindowListInput {
    static constexpr std::string_view schemaName = "ToolGetOnScreenWindowListInput";
    using CodingKeys = ToolInputCodingKeys;

    json::ValueContainer toolName;
    // A free-form object; no tool reads it.
    json::ObjectContainer input;

    static ToolGetOnScreenWindowListInput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolGetOnScreenWindowListInput&, const ToolGetOnScreenWindowListInput&) = default;
    friend std::size_t hashValue(const ToolGetOnScreenWindowListInput& value);
};

struct ToolListDirectoryInput {
    static constexpr std::string_view schemaName = "ToolListDirectoryInput";
    using CodingKeys = ToolInputCodingKeys;
    struct InputPayload {
        static constexpr std::string_view schemaName = "InputPayload";
        struct CodingKeys {
            static constexpr std::string_view path = "path";
            static constexpr std::string_view includeHidden = "includeHidden";
        };
        QString path;
        std::optional<bool> includeHidden;

        static InputPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const InputPayload&, const InputPayload&) = default;
        friend std::size_t hashValue(const InputPayload& value);
    };

    json::ValueContainer toolName;
    InputPayload input;

    static ToolListDirectoryInput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolListDirectoryInput&, const ToolListDirectoryInput&) = default;
    friend std::size_t hashValue(const ToolListDirectoryInput& value);
};

struct ToolReadFileInput {
    static constexpr std::string_view schemaName = "ToolReadFileInput";
    using CodingKeys = ToolInputCodingKeys;
    struct InputPayload {
        static constexpr std::string_view schemaName = "InputPayload";
        struct CodingKeys {
            static constexpr std::string_view path = "path";
        };
        QString path;

        static InputPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const InputPayload&, const InputPayload&) = default;
        friend std::size_t hashValue(const InputPayload& value);
    };

    json::ValueContainer toolName;
    InputPayload input;

    static ToolReadFileInput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolReadFileInput&, const ToolReadFileInput&) = default;
    friend std::size_t hashValue(const ToolReadFileInput& value);
};

// The two tools that the server runs itself carry no input the client reads.
struct ToolSearchConversationHistoryInput {
    static constexpr std::string_view schemaName = "ToolSearchConversationHistoryInput";
    struct CodingKeys {
        static constexpr std::string_view toolName = "toolName";
    };

    json::ValueContainer toolName;

    static ToolSearchConversationHistoryInput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolSearchConversationHistoryInput&, const ToolSearchConversationHistoryInput&) = default;
    friend std::size_t hashValue(const ToolSearchConversationHistoryInput& value);
};

struct ToolSearchDocumentsInput {
    static constexpr std::string_view schemaName = "ToolSearchDocumentsInput";
    struct CodingKeys {
        static constexpr std::string_view toolName = "toolName";
    };

    json::ValueContainer toolName;

    static ToolSearchDocumentsInput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolSearchDocumentsInput&, const ToolSearchDocumentsInput&) = default;
    friend std::size_t hashValue(const ToolSearchDocumentsInput& value);
};

} // namespace vx::Components::Schemas
