#pragma once

#include "core/runtime/Clock.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>
#include <vector>

// The values that carry one indexed file and its chunks through the pipeline: the chunker
// makes ChunkedContents, the file processor ChunkRecords and the FileRecord, the database
// stores and reads them. They are plain values, copied between actors.
namespace vx {

enum class ChunkIndexType { chunk, page };

// "chunk" or "page".
QString rawValue(ChunkIndexType type);
// Only the exact texts "chunk" and "page" make a value.
std::optional<ChunkIndexType> chunkIndexTypeFromRawValue(QStringView text);
// The hash of the raw text.
size_t qHash(ChunkIndexType type, size_t seed = 0) noexcept;

// Where a chunk sits in its file: windows count 0, 1, 2, ... and pages 1, 2, 3, ...
struct ChunkIndex {
    ChunkIndexType type = ChunkIndexType::chunk;
    qint64 value = 0;

    // The upload form: "chunk_0", "page_3".
    QString toString() const;
};

// One chunk before it is embedded.
struct ChunkedContents {
    QString text;
    ChunkIndex index;
};

// The embedding of one chunk, either as computed (floats) or as read back from the database
// (bytes). The byte form is the floats' little-endian image, 4 bytes each, nothing else.
class ChunkEmbedding {
public:
    static ChunkEmbedding fromFloats(std::vector<float> vector);
    static ChunkEmbedding fromData(QByteArray bytes);

    bool isData() const { return std::holds_alternative<QByteArray>(value_); }
    // The vector; bytes are read 4 at a time, a trailing remainder of 1 to 3 bytes is ignored.
    std::vector<float> floats() const;
    // The little-endian image of the vector, or the bytes as they are.
    QByteArray bytes() const;

private:
    explicit ChunkEmbedding(std::variant<std::vector<float>, QByteArray> value) : value_(std::move(value)) {}
    std::variant<std::vector<float>, QByteArray> value_;
};

// One row of the chunk table.
struct ChunkRecord {
    QString filePath;
    QString fileHash;
    ChunkIndex index;
    QString text;
    ChunkEmbedding embedding = ChunkEmbedding::fromFloats({});
};

// One row of the file table.
struct FileRecord {
    QString path; // absolute POSIX path, the key
    QString hash; // SHA-256 as 64 lower-case hexadecimal digits
    QString uti;  // the content type's identifier
    qint64 size = 0;
    TimePoint createdAt;
    TimePoint modifiedAt;
    TimePoint indexedAt;
    std::optional<TimePoint> uploadedAt;
};

} // namespace vx
