#pragma once

#include "core/json/Json.h"
#include "core/json/JsonCoding.h"
#include "core/runtime/Clock.h"

#include <QString>

#include <cstddef>
#include <string_view>
#include <vector>

namespace vx::Components::Schemas {

// One indexed file with the embeddings of its chunks, as the embeddings upload sends it.
struct Document {
    static constexpr std::string_view schemaName = "Document";
    struct CodingKeys {
        static constexpr std::string_view fileHash = "fileHash";
        static constexpr std::string_view filePath = "filePath";
        static constexpr std::string_view fileSize = "fileSize";
        static constexpr std::string_view createdAt = "createdAt";
        static constexpr std::string_view modifiedAt = "modifiedAt";
        static constexpr std::string_view chunks = "chunks";
    };

    // One embedded chunk: "chunk_" or "page_" and its number, and its embedding vector.
    struct ChunksPayloadPayload {
        static constexpr std::string_view schemaName = "ChunksPayloadPayload";
        struct CodingKeys {
            static constexpr std::string_view index = "index";
            static constexpr std::string_view embedding = "embedding";
        };

        QString index;
        std::vector<float> embedding;

        static ChunksPayloadPayload decode(const json::Decoder& decoder);
        Json toJson() const;

        friend bool operator==(const ChunksPayloadPayload&, const ChunksPayloadPayload&) = default;
        friend std::size_t hashValue(const ChunksPayloadPayload& value);
    };

    QString fileHash;
    QString filePath;
    qint64 fileSize = 0;
    TimePoint createdAt;
    TimePoint modifiedAt;
    std::vector<ChunksPayloadPayload> chunks;

    static Document decode(const json::Decoder& decoder);
    Json toJson() const;

    friend bool operator==(const Document&, const Document&) = default;
    friend std::size_t hashValue(const Document& value);
};

} // namespace vx::Components::Schemas
