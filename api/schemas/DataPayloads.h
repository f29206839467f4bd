#pragma once

// The payloads of the data parts that carry the user's on-screen context: the window list,
// the window contents and the preview of the selection context. Each is {"type", "data"}.

#include "core/json/Json.h"
#include "core/json/JsonCoding.h"

#include <QString>

#include <cstddef>
#include <string_view>

namespace vx::Components::Schemas {

// The on-screen window list as XML, and when it was captured (milliseconds since 1970).
struct DataPrefetchedOnScreenWindowList {
    static constexpr std::string_view schemaName = "DataPrefetchedOnScreenWindowList";
    enum class typePayload { dataPrefetchedOnScreenWindowList };
    static constexpr std::string_view typeValue = "data-prefetchedOnScreenWindowList";
    struct CodingKeys {
        static constexpr std::string_view type = "type";
        static constexpr std::string_view data = "data";
    };
    struct DataPayload {
        static constexpr std::string_view schemaName = "DataPayload";
        struct CodingKeys {
            static constexpr std::string_view result = "result";
            static constexpr std::string_view timestamp = "timestamp";
        };
        QString result;
        double timestamp = 0;

        static DataPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const DataPayload&, const DataPayload&) = default;
    };

    explicit DataPrefetchedOnScreenWindowList(DataPayload data) : data(std::move(data)) {}

    typePayload type = typePayload::dataPrefetchedOnScreenWindowList;
    DataPayload data;

    static DataPrefetchedOnScreenWindowList decode(const json::Decoder& decoder);
    Json toJson() const;

    friend bool operator==(const DataPrefetchedOnScreenWindowList&, const DataPrefetchedOnScreenWindowList&) = default;
    friend std::size_t hashValue(const DataPrefetchedOnScreenWindowList& value);
};

// The on-screen window contents as XML, and when they were captured.
struct DataPrefetchedOnScreenWindowContents {
    static constexpr std::string_view schemaName = "DataPrefetchedOnScreenWindowContents";
    enum class typePayload { dataPrefetchedOnScreenWindowContents };
    static constexpr std::string_view typeValue = "data-prefetchedOnScreenWindowContents";
    using CodingKeys = DataPrefetchedOnScreenWindowList::CodingKeys;
    using DataPayload = DataPrefetchedOnScreenWindowList::DataPayload;

    explicit DataPrefetchedOnScreenWindowContents(DataPayload data) : data(std::move(data)) {}

    typePayload type = typePayload::dataPrefetchedOnScreenWindowContents;
    DataPayload data;

    static DataPrefetchedOnScreenWindowContents decode(const json::Decoder& decoder);
    Json toJson() const;

    friend bool operator==(const DataPrefetchedOnScreenWindowContents&,
                           const DataPrefetchedOnScreenWindowContents&) = default;
    friend std::size_t hashValue(const DataPrefetchedOnScreenWindowContents& value);
};

// The preview text of the captured selection context.
struct DataSelectionContextPreview {
    static constexpr std::string_view schemaName = "DataSelectionContextPreview";
    enum class typePayload { dataSelectionContextPreview };
    static constexpr std::string_view typeValue = "data-selectionContextPreview";
    using CodingKeys = DataPrefetchedOnScreenWindowList::CodingKeys;
    struct DataPayload {
        static constexpr std::string_view schemaName = "DataPayload";
        struct CodingKeys {
            static constexpr std::string_view preview = "preview";
        };
        QString preview;

        static DataPayload decode(const json::Decoder& decoder);
        Json toJson() const;
        friend bool operator==(const DataPayload&, const DataPayload&) = default;
    };

    explicit DataSelectionContextPreview(DataPayload data) : data(std::move(data)) {}

    typePayload type = typePayload::dataSelectionContextPreview;
    DataPayload data;

    static DataSelectionContextPreview decode(const json::Decoder& decoder);
    Json toJson() const;

    friend bool operator==(const DataSelectionContextPreview&, const DataSelectionContextPreview&) = default;
    friend std::size_t hashValue(const DataSelectionContextPreview& value);
};

} // namespace vx::Components::Schemas
