#pragma once

// The output of each client tool and the body that posts it back (add tool output):
// {"toolCallId", then either the tool's {"toolName", "output"} or {"toolName", "errorText"}}.

#include "core/json/Json.h"
#include "core/json/JsonCoding.h"
#include "core/json/ValueContainer.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace vx::Components::Schemas {

struct ToolOutputCodingKeys {
    static constexpr std::string_view toolName = "toolName";
    static constexpr std::string_view output = "output";
};

struct ToolApplyElementPatchOutput {
    static constexpr std::string_view schemaName = "ToolApplyElementPatchOutput";
    using CodingKeys = ToolOutputCodingKeys;
    struct OutputPayload {
        static constexpr std::string_view schemaName = "OutputPayload";
        struct CodingKeys {
            static constexpr std::string_view success = "success";
        };
        json::ValueContainer success; // the client writes true

        static OutputPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const OutputPayload&, const OutputPayload&) = default;
        friend std::size_t hashValue(const OutputPayload& value);
    };

    json::ValueContainer toolName;
    OutputPayload output;

    static ToolApplyElementPatchOutput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolApplyElementPatchOutput&, const ToolApplyElementPatchOutput&) = default;
    friend std::size_t hashValue(const ToolApplyElementPatchOutput& value);
};

struct ToolCaptureScreenOutput {
    static constexpr std::string_view schemaName = "ToolCaptureScreenOutput";
    using CodingKeys = ToolOutputCodingKeys;
    struct OutputPayload {
        static constexpr std::string_view schemaName = "OutputPayload";
        struct CodingKeys {
            static constexpr std::string_view result = "result";
        };

        // One captured window or display: an any-of of four forms, all read from one object.
        struct ResultPayloadPayload {
            static constexpr std::string_view schemaName = "ResultPayloadPayload";
            // JSON null reaches the any-of, which then fails with no member errors.
            static constexpr bool acceptsNull = true;

            struct Value1Payload { // a window captured and uploaded
                static constexpr std::string_view schemaName = "Value1Payload";
                QString url;
                QString windowId;
                static Value1Payload decode(const json::Decoder& decoder);
                Json toJson() const;
                friend bool operator==(const Value1Payload&, const Value1Payload&) = default;
                friend std::size_t hashValue(const Value1Payload& value);
            };
            struct Value2Payload { // a display captured and uploaded
                static constexpr std::string_view schemaName = "Value2Payload";
                QString url;
                qint64 displayId = 0;
                static Value2Payload decode(const json::Decoder& decoder);
                Json toJson() const;
                friend bool operator==(const Value2Payload&, const Value2Payload&) = default;
                friend std::size_t hashValue(const Value2Payload& value);
            };
            struct Value3Payload { // a window that could not be captured or uploaded
                static constexpr std::string_view schemaName = "Value3Payload";
                QString error;
                QString windowId;
                static Value3Payload decode(const json::Decoder& decoder);
                Json toJson() const;
                friend bool operator==(const Value3Payload&, const Value3Payload&) = default;
                friend std::size_t hashValue(const Value3Payload& value);
            };
            struct Value4Payload { // a display that could not be captured or uploaded
                static constexpr std::string_view schemaName = "Value4Payload";
                QString error;
                qint64 displayId = 0;
                static Value4Payload decode(const json::Decoder& decoder);
                Json toJson() const;
                friend bool operator==(const Value4Payload&, const Value4Payload&) = default;
                friend std::size_t hashValue(const Value4Payload& value);
            };

            std::optional<Value1Payload> value1;
            std::optional<Value2Payload> value2;
            std::optional<Value3Payload> value3;
            std::optional<Value4Payload> value4;

            static ResultPayloadPayload decode(const json::Decoder& decoder);
            Json toJson() const;
            friend bool operator==(const ResultPayloadPayload&, const ResultPayloadPayload&) = default;
            friend std::size_t hashValue(const ResultPayloadPayload& value);
        };

        std::vector<ResultPayloadPayload> result;

        static OutputPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const OutputPayload&, const OutputPayload&) = default;
        friend std::size_t hashValue(const OutputPayload& value);
    };

    json::ValueContainer toolName;
    OutputPayload output;

    static ToolCaptureScreenOutput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolCaptureScreenOutput&, const ToolCaptureScreenOutput&) = default;
    friend std::size_t hashValue(const ToolCaptureScreenOutput& value);
};

struct ToolFindFilesOutput {
    static constexpr std::string_view schemaName = "ToolFindFilesOutput";
    using CodingKeys = ToolOutputCodingKeys;
    struct OutputPayload {
        static constexpr std::string_view schemaName = "OutputPayload";
        struct CodingKeys {
            static constexpr std::string_view files = "files";
        };
        struct FilesPayloadPayload {
            static constexpr std::string_view schemaName = "FilesPayloadPayload";
            struct CodingKeys {
                static constexpr std::string_view path = "path";
                static constexpr std::string_view name = "name";
                static constexpr std::string_view size = "size";
                static constexpr std::string_view modifiedAt = "modifiedAt";
            };
            QString path;
            QString name;
            qint64 size = 0;
            double modifiedAt = 0; // milliseconds since 1970; 0 when unknown

            static FilesPayloadPayload decode(const json::Decoder& decoder);
            Json toJson() const;
            friend bool operator==(const FilesPayloadPayload&, const FilesPayloadPayload&) = default;
            friend std::size_t hashValue(const FilesPayloadPayload& value);
        };

        std::vector<FilesPayloadPayload> files;

        static OutputPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const OutputPayload&, const OutputPayload&) = default;
        friend std::size_t hashValue(const OutputPayload& value);
    };

    json::ValueContainer toolName;
    OutputPayload output;

    static ToolFindFilesOutput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolFindFilesOutput&, const ToolFindFilesOutput&) = default;
    friend std::size_t hashValue(const ToolFindFilesOutput& value);
};

// The XML text of the window contents or window list, and when it was produced.
struct OnScreenWindowsOutputPayload {
    static constexpr std::string_view schemaName = "OutputPayload";
    struct CodingKeys {
        static constexpr std::string_view result = "result";
        static constexpr std::string_view timestamp = "timestamp";
    };
    QString result;
    double timestamp = 0; // milliseconds since 1970

    static OnScreenWindowsOutputPayload decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const OnScreenWindowsOutputPayload&, const OnScreenWindowsOutputPayload&) = default;
    friend std::size_t hashValue(const OnScreenWindowsOutputPayload& value);
};

struct ToolGetOnScreenWindowContentsOutput {
    static constexpr std::string_view schemaName = "ToolGetOnScreenWindowContentsOutput";
    using CodingKeys = ToolOutputCodingKeys;
    using OutputPayload = OnScreenWindowsOutputPayload;

    json::ValueContainer toolName;
    OutputPayload output;

    static ToolGetOnScreenWindowContentsOutput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolGetOnScreenWindowContentsOutput&, const ToolGetOnScreenWindowContentsOutput&) = default;
    friend std::size_t hashValue(const ToolGetOnScreenWindowContentsOutput& value);
};

struct ToolGetOnScreenWindowListOutput {
    static constexpr std::string_view schemaName = "ToolGetOnScreenWindowListOutput";
    using CodingKeys = ToolOutputCodingKeys;
    using OutputPayload = OnScreenWindowsOutputPayload;

    json::ValueContainer toolName;
    OutputPayload output;

    static ToolGetOnScreenWindowListOutput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolGetOnScreenWindowListOutput&, const ToolGetOnScreenWindowListOutput&) = default;
    friend std::size_t hashValue(const ToolGetOnScreenWindowListOutput& value);
};

struct ToolListDirectoryOutput {
    static constexpr std::string_view schemaName = "ToolListDirectoryOutput";
    using CodingKeys = ToolOutputCodingKeys;
    struct OutputPayload {
        static constexpr std::string_view schemaName = "OutputPayload";
        struct CodingKeys {
            static constexpr std::string_view items = "items";
        };
        struct ItemsPayloadPayload {
            static constexpr std::string_view schemaName = "ItemsPayloadPayload";
            struct CodingKeys {
                static constexpr std::string_view name = "name";
                static constexpr std::string_view path = "path";
                static constexpr std::string_view type = "type";
                static constexpr std::string_view size = "size";
                static constexpr std::string_view modifiedAt = "modifiedAt";
            };
            enum class typePayload { file, directory };

            QString name;
            QString path;
            typePayload type = typePayload::file;
            std::optional<qint64> size; // absent for a directory or an unknown size
            double modifiedAt = 0;      // milliseconds since 1970; 0 when unknown

            static ItemsPayloadPayload decode(const json::Decoder& decoder);
            Json toJson() const;
            friend bool operator==(const ItemsPayloadPayload&, const ItemsPayloadPayload&) = default;
            friend std::size_t hashValue(const ItemsPayloadPayload& value);
        };

        std::vector<ItemsPayloadPayload> items;

        static OutputPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const OutputPayload&, const OutputPayload&) = default;
        friend std::size_t hashValue(const OutputPayload& value);
    };

    json::ValueContainer toolName;
    OutputPayload output;

    static ToolListDirectoryOutput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolListDirectoryOutput&, const ToolListDirectoryOutput&) = default;
    friend std::size_t hashValue(const ToolListDirectoryOutput& value);
};

struct ToolReadFileOutput {
    static constexpr std::string_view schemaName = "ToolReadFileOutput";
    using CodingKeys = ToolOutputCodingKeys;
    struct OutputPayload {
        static constexpr std::string_view schemaName = "OutputPayload";
        struct CodingKeys {
            static constexpr std::string_view url = "url";
        };
        QString url;

        static OutputPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const OutputPayload&, const OutputPayload&) = default;
        friend std::size_t hashValue(const OutputPayload& value);
    };

    json::ValueContainer toolName;
    OutputPayload output;

    static ToolReadFileOutput decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolReadFileOutput&, const ToolReadFileOutput&) = default;
    friend std::size_t hashValue(const ToolReadFileOutput& value);
};

// The body of the add-tool-output operation: the call's id and either the tool's output or
// its failure text.
struct ToolOutputIn {
    static constexpr std::string_view schemaName = "ToolOutputIn";

    struct Value1Payload {
        static constexpr std::string_view schemaName = "Value1Payload";
        struct CodingKeys {
            static constexpr std::string_view toolCallId = "toolCallId";
        };
        QString toolCallId;

        static Value1Payload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const Value1Payload&, const Value1Payload&) = default;
        friend std::size_t hashValue(const Value1Payload& value);
    };

    // The output (value1) or the failure (value2); the client sets exactly one.
    struct Value2Payload {
        static constexpr std::string_view schemaName = "Value2Payload";

        // One of the seven tool outputs, chosen by "toolName".
        class Value1Payload {
        public:
            static constexpr std::string_view schemaName = "Value1Payload";
            enum class Case {
                applyElementPatch, captureScreen, findFiles, getOnScreenWindowContents, getOnScreenWindowList,
                listDirectory, readFile
            };
            using Value = std::variant<ToolApplyElementPatchOutput, ToolCaptureScreenOutput, ToolFindFilesOutput,
                                       ToolGetOnScreenWindowContentsOutput, ToolGetOnScreenWindowListOutput,
                                       ToolListDirectoryOutput, ToolReadFileOutput>;
            static constexpr std::string_view discriminator = "toolName";
            static constexpr std::array<std::string_view, 7> mapping = {
                "applyElementPatch", "captureScreen", "findFiles", "getOnScreenWindowContents",
                "getOnScreenWindowList", "listDirectory", "readFile"};

            template <typename Output>
                requires std::is_constructible_v<Value, Output>
            Value1Payload(Output output) : value_(std::move(output))
            {
            }

            Case kind() const { return Case(value_.index()); }
            const Value& value() const { return value_; }
            template <typename T>
            const T* getIf() const
            {
                return std::get_if<T>(&value_);
            }

            static Value1Payload decode(const json::Decoder& decoder);
            Json toJson() const;
            friend bool operator==(const Value1Payload&, const Value1Payload&) = default;
            friend std::size_t hashValue(const Value1Payload& value);

        private:
            Value value_;
        };

        // The second member: a failed tool call, which client tool and the failure text. (C++
        // forbids a member type named like its class, hence not "Value2Payload".)
        struct FailurePayload {
            static constexpr std::string_view schemaName = "Value2Payload";
            struct CodingKeys {
                static constexpr std::string_view toolName = "toolName";
                static constexpr std::string_view errorText = "errorText";
            };
            enum class ToolNamePayload {
                applyElementPatch, captureScreen, findFiles, getOnScreenWindowContents, getOnScreenWindowList,
                listDirectory, readFile
            };
            static std::string_view rawValue(ToolNamePayload name);

            ToolNamePayload toolName = ToolNamePayload::applyElementPatch;
            QString errorText;

            static FailurePayload decode(const json::Decoder& decoder);
            Json toJson() const;
            friend bool operator==(const FailurePayload&, const FailurePayload&) = default;
            friend std::size_t hashValue(const FailurePayload& value);
        };

        std::optional<Value1Payload> value1;
        std::optional<FailurePayload> value2;

        static Value2Payload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const Value2Payload&, const Value2Payload&) = default;
        friend std::size_t hashValue(const Value2Payload& value);
    };

    Value1Payload value1;
    Value2Payload value2;

    static ToolOutputIn decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolOutputIn&, const ToolOutputIn&) = default;
    friend std::size_t hashValue(const ToolOutputIn& value);
};

} // namespace vx::Components::Schemas
