#pragma once

#include "core/runtime/Error.h"
#include "core/runtime/Timer.h"
#include "documents/extraction/ContentType.h"
#include "documents/records/DocumentRecords.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace vx {

class Embedder;
class FileHandlerRegistry;

// What the file system says about a regular file, in one request.
struct FileMetadata {
    ContentType contentType;
    qint64 size = 0;
    // The birth time where the file system keeps one, otherwise the modification time.
    TimePoint createdAt;
    TimePoint modifiedAt;
};

// Nothing for a path that is missing, unreadable or not a regular file (a folder, a link, a
// FIFO, a socket or a device).
std::optional<FileMetadata> readFileMetadata(const QString& path);
// The content-modification time and size of whatever is at `path` (links not followed).
struct FileStamp {
    TimePoint modifiedAt;
    qint64 size = 0;
};
std::optional<FileStamp> fileStamp(const QString& path);
// Whether no regular file is at `path` any more (deleted, moved away, replaced by something
// else). A path that cannot be looked at for another reason (no permission) is not gone.
bool isGoneFromDisk(const QString& path);

// A file's record with its chunk records, ready to be stored; or, when its content is the one
// already stored (`unchanged`), only its record with the new dates and no chunks.
struct ProcessedFile {
    FileRecord record;
    std::vector<ChunkRecord> chunks;
    bool unchanged = false;
};

// The step the processing queue runs for one file.
class FileProcessing {
public:
    virtual ~FileProcessing() = default;
    // Fails with FileProcessor::ProcessingError. When the file's hash is `storedHash` (the
    // content already indexed), nothing is extracted or embedded and the result is
    // `unchanged`. Called from the GUI thread or an actor; resumes the caller there.
    virtual QCoro::Task<ProcessedFile> process(QUrl url, std::optional<QString> storedHash) = 0;
    QCoro::Task<ProcessedFile> process(QUrl url) { return process(std::move(url), std::nullopt); }
};

// One file through the pipeline: metadata, hash, handler, text, meaningful-text test, chunks,
// one batch of embeddings, records. Stores nothing. The blocking work runs on a pool of
// worker actors, one file per worker at a time, so up to `workers` files run at once.
class FileProcessor final : public FileProcessing {
public:
    static constexpr int maxChunks = 50;
    static constexpr int defaultWorkers = 9;

    class ProcessingError : public Error {
    public:
        enum class Case {
            requirementsFailed,
            embeddingFailed,
            cannotReadFileMetadata,
            hashingFailed,
            contentExtractionFailed,
            noMeaningfulContent,
            chunkingFailed,
            tooManyChunks,
            embeddingCountMismatch,
            // The model cannot be had now: the file waits rather than failing.
            modelUnavailable,
        };

        // The handler lookup's message, as it is.
        static ProcessingError requirementsFailed(const QString& underlying);
        // A file whose name is not UTF-8: the index and the server carry names as text.
        static ProcessingError nameNotText();
        // "The document model is not available: " + the reason.
        static ProcessingError modelUnavailable(const QString& reason);
        // "Failed to extract content from file" and why, when the extractor knows.
        static ProcessingError contentExtractionFailed(const QString& reason);
        // "Embedding failed: " + the embedder's message.
        static ProcessingError embeddingFailed(const QString& underlying);
        static ProcessingError of(Case errorCase);

        Case errorCase() const { return case_; }

    private:
        ProcessingError(Case errorCase, QString description) : Error(std::move(description)), case_(errorCase) {}
        Case case_;
    };

    // The application's, with the installed embedder and the standard handlers.
    static FileProcessor& shared();

    FileProcessor(Embedder& embedder, const FileHandlerRegistry& registry, Scheduler& scheduler = systemScheduler(),
                  int workers = defaultWorkers);
    ~FileProcessor() override;
    FileProcessor(const FileProcessor&) = delete;
    FileProcessor& operator=(const FileProcessor&) = delete;

    using FileProcessing::process;
    QCoro::Task<ProcessedFile> process(QUrl url, std::optional<QString> storedHash) override;

private:
    class Worker;
    QCoro::Task<ProcessedFile> processHere(QUrl url, std::optional<QString> storedHash);
    Worker& pickWorker();

    Embedder& embedder_;
    const FileHandlerRegistry& registry_;
    Scheduler& scheduler_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

} // namespace vx
