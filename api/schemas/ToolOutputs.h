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

            struct WindowCaptured { // a window captured and uploaded
                static constexpr std::string_view schemaName = "WindowCaptured";
                QString url;
                QString windowId;
                static WindowCaptured decode(const json::Decoder& decoder);
                Json toJson() const;
                friend bool operator==(const WindowCaptured&, const WindowCaptured&) = default;
                friend std::size_t hashValue(const WindowCaptured& value);
            };
            struct DisplayCaptured { // a display captured and uploaded
                static constexpr std::string_view schemaName = "DisplayCaptured";
                QString url;
                qint64 displayId = 0;
                static DisplayCaptured decode(const json::Decoder& decoder);
                Json toJson() const;
                friend bool operator==(const DisplayCaptured&, const DisplayCaptured&) = default;
                friend std::size_t hashValue(const DisplayCaptured& value);
            };
            struct WindowFailed { // a window that could not be captured or uploaded
                static constexpr std::string_view schemaName = "WindowFailed";
                QString error;
                QString windowId;
                static WindowFailed decode(const json::Decoder& decoder);
                Json toJson() const;
                friend bool operator==(const WindowFailed&, const WindowFailed&) = default;
                friend std::size_t hashValue(const WindowFailed& value);
            };
            struct DisplayFailed { // a display that could not be captured or uploaded
                static constexpr std::string_view schemaName = "DisplayFailed";
                QString error;
                qint64 displayId = 0;
                static DisplayFailed decode(const json::Decoder& decoder);
                Json toJson() const;
                friend bool operator==(const DisplayFailed&, const DisplayFailed&) = default;
                friend std::size_t hashValue(const DisplayFailed& value);
            };

            std::optional<WindowCaptured> windowCaptured;
            std::optional<DisplayCaptured> displayCaptured;
            std::optional<WindowFailed> windowFailed;
            std::optional<DisplayFailed> displayFailed;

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

    struct ToolCall {
        static constexpr std::string_view schemaName = "ToolCall";
        struct CodingKeys {
            static constexpr std::string_view toolCallId = "toolCallId";
        };
        QString toolCallId;

        static ToolCall decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const ToolCall&, const ToolCall&) = default;
        friend std::size_t hashValue(const ToolCall& value);
    };

    // The output or the failure; the client sets exactly one.
    struct Result {
        static constexpr std::string_view schemaName = "Result";

        // One of the seven tool outputs, chosen by "toolName".
        class Output {
        public:
            static constexpr std::string_view schemaName = "Output";
            enum class Case {
                applyElementPatch,
                captureScreen,
                findFiles,
                getOnScreenWindowContents,
                getOnScreenWindowList,
                listDirectory,
                readFile
            };
            using Value = std::variant<ToolApplyElementPatchOutput, ToolCaptureScreenOutput, ToolFindFilesOutput,
                                       ToolGetOnScreenWindowContentsOutput, ToolGetOnScreenWindowListOutput,
                                       ToolListDirectoryOutput, ToolReadFileOutput>;
            static constexpr std::string_view discriminator = "toolName";
            static constexpr std::array<std::string_view, 7> mapping = {
                "applyElementPatch",     "captureScreen", "findFiles", "getOnScreenWindowContents",
                "getOnScreenWindowList", "listDirectory", "readFile"};

            template <typename T>
            requires std::is_constructible_v<Value, T> Output(T output) : value_(std::move(output)) {}

            Case kind() const { return Case(value_.index()); }
            const Value& value() const { return value_; }
            template <typename T>
            const T* getIf() const
            {
                return std::get_if<T>(&value_);
            }

            static Output decode(const json::Decoder& decoder);
            Json toJson() const;
            friend bool operator==(const Output&, const Output&) = default;
            friend std::size_t hashValue(const Output& value);

        private:
            Value value_;
        };

        // The second member: a failed tool call, which client tool and the failure text.
        struct Failure {
            static constexpr std::string_view schemaName = "Failure";
            struct CodingKeys {
                static constexpr std::string_view toolName = "toolName";
                static constexpr std::string_view errorText = "errorText";
            };
            enum class ToolNamePayload {
                applyElementPatch,
                captureScreen,
                findFiles,
                getOnScreenWindowContents,
                getOnScreenWindowList,
                listDirectory,
                readFile
            };
            static std::string_view rawValue(ToolNamePayload name);

            ToolNamePayload toolName = ToolNamePayload::applyElementPatch;
            QString errorText;

            static Failure decode(const json::Decoder& decoder);
            Json toJson() const;
            friend bool operator==(const Failure&, const Failure&) = default;
            friend std::size_t hashValue(const Failure& value);
        };

        std::optional<Output> output;
        std::optional<Failure> failure;

        static Result decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const Result&, const Result&) = default;
        friend std::size_t hashValue(const Result& value);
    };

    ToolCall envelope;
    Result payload;

    static ToolOutputIn decode(const json::Decoder& decoder);
    Json toJson() const;
    friend bool operator==(const ToolOutputIn&, const ToolOutputIn&) = default;
    friend std::size_t hashValue(const ToolOutputIn& value);
};

} // namespace vx::Components::Schemas
