#include "documents/processing/FileProcessor.h"

#include "core/config/BundleIdentifier.h"
#include "core/files/LocalPaths.h"
#include "core/crypto/Crypto.h"
#include "core/runtime/Actor.h"
#include "core/runtime/Scheduler.h"
#include "documents/chunking/Chunker.h"
#include "documents/extraction/FileHandlers.h"
#include "documents/processing/Embedder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>

namespace vx {

namespace {

TimePoint timePoint(const struct statx_timestamp& stamp)
{
    using namespace std::chrono;
    return TimePoint(duration_cast<TimePoint::duration>(seconds(stamp.tv_sec) + nanoseconds(stamp.tv_nsec)));
}

std::optional<struct statx> statPath(const QString& path, unsigned mask)
{
    struct statx result {};
    const QByteArray encoded = localPaths::toBytes(path);
    if (encoded.isEmpty() || ::statx(AT_FDCWD, encoded.constData(), AT_SYMLINK_NOFOLLOW, mask, &result) != 0)
        return std::nullopt;
    return result;
}

FileRecord fileRecord(const QString& path, const QString& hash, const FileMetadata& metadata, TimePoint indexedAt)
{
    FileRecord record;
    record.path = path;
    record.hash = hash;
    record.uti = metadata.contentType.identifier();
    record.size = metadata.size;
    record.createdAt = metadata.createdAt;
    record.modifiedAt = metadata.modifiedAt;
    record.indexedAt = indexedAt;
    return record;
}

} // namespace

std::optional<FileMetadata> readFileMetadata(const QString& path)
{
    const auto stat = statPath(path, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME);
    constexpr unsigned required = STATX_TYPE | STATX_SIZE | STATX_MTIME;
    if (!stat || (stat->stx_mask & required) != required || !S_ISREG(stat->stx_mode))
        return std::nullopt;
    auto type = contentTypeOfFile(path);
    if (!type)
        return std::nullopt;
    const TimePoint modifiedAt = timePoint(stat->stx_mtime);
    // Many file systems keep no birth time (or the kernel does not report it).
    const TimePoint createdAt = (stat->stx_mask & STATX_BTIME) ? timePoint(stat->stx_btime) : modifiedAt;
    return FileMetadata{std::move(*type), qint64(stat->stx_size), createdAt, modifiedAt};
}

bool isGoneFromDisk(const QString& path)
{
    struct statx result {};
    const QByteArray encoded = localPaths::toBytes(path);
    if (encoded.isEmpty())
        return true;
    if (::statx(AT_FDCWD, encoded.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &result) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return !S_ISREG(result.stx_mode);
}

std::optional<FileStamp> fileStamp(const QString& path)
{
    const auto stat = statPath(path, STATX_MTIME | STATX_SIZE);
    if (!stat || (stat->stx_mask & (STATX_MTIME | STATX_SIZE)) != (STATX_MTIME | STATX_SIZE))
        return std::nullopt;
    return FileStamp{timePoint(stat->stx_mtime), qint64(stat->stx_size)};
}

FileProcessor::ProcessingError FileProcessor::ProcessingError::requirementsFailed(const QString& underlying)
{
    return ProcessingError(Case::requirementsFailed, underlying);
}

FileProcessor::ProcessingError FileProcessor::ProcessingError::nameNotText()
{
    return ProcessingError(Case::requirementsFailed,
                           QStringLiteral("The file name is not valid UTF-8 text, so it can't be indexed. Rename the file "
                                          "to index it."));
}

FileProcessor::ProcessingError FileProcessor::ProcessingError::contentExtractionFailed(const QString& reason)
{
    return ProcessingError(Case::contentExtractionFailed, QStringLiteral("Failed to extract content from file: ") + reason);
}

FileProcessor::ProcessingError FileProcessor::ProcessingError::modelUnavailable(const QString& reason)
{
    return ProcessingError(Case::modelUnavailable, QStringLiteral("The document model is not available: ") + reason);
}

FileProcessor::ProcessingError FileProcessor::ProcessingError::embeddingFailed(const QString& underlying)
{
    return ProcessingError(Case::embeddingFailed, QStringLiteral("Embedding failed: ") + underlying);
}

FileProcessor::ProcessingError FileProcessor::ProcessingError::of(Case errorCase)
{
    switch (errorCase) {
    case Case::requirementsFailed:
    case Case::embeddingFailed:
    case Case::modelUnavailable:
        break;
    case Case::cannotReadFileMetadata:
        return ProcessingError(errorCase, QStringLiteral("Cannot read file metadata"));
    case Case::hashingFailed:
        return ProcessingError(errorCase, QStringLiteral("Failed to generate hash"));
    case Case::contentExtractionFailed:
        return ProcessingError(errorCase, QStringLiteral("Failed to extract content from file"));
    case Case::noMeaningfulContent:
        return ProcessingError(errorCase, QStringLiteral("File does not contain meaningful text content"));
    case Case::chunkingFailed:
        return ProcessingError(errorCase, QStringLiteral("Failed to chunk file content"));
    case Case::tooManyChunks:
        return ProcessingError(errorCase, QStringLiteral("Too many lines or pages (chunk limit reached)"));
    case Case::embeddingCountMismatch:
        return ProcessingError(errorCase, QStringLiteral("Embedding count does not match chunk count"));
    }
    return ProcessingError(errorCase, QString());
}

// One actor of the pool and the number of files given to it that have not ended yet.
class FileProcessor::Worker {
public:
    explicit Worker(int number)
        : actor(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".documentProcessing.%1").arg(number))
    {
    }
    Actor actor;
    std::atomic<int> load{0};
};

FileProcessor& FileProcessor::shared()
{
    static auto* processor = new FileProcessor(Embedder::shared(), FileHandlerRegistry::shared());
    return *processor;
}

FileProcessor::FileProcessor(Embedder& embedder, const FileHandlerRegistry& registry, Scheduler& scheduler, int workers)
    : embedder_(embedder)
    , registry_(registry)
    , scheduler_(scheduler)
{
    for (int number = 1; number <= std::max(1, workers); ++number)
        workers_.push_back(std::make_unique<Worker>(number));
}

FileProcessor::~FileProcessor() = default;

FileProcessor::Worker& FileProcessor::pickWorker()
{
    Worker* chosen = workers_.front().get();
    for (const auto& worker : workers_) {
        if (worker->load < chosen->load)
            chosen = worker.get();
    }
    return *chosen;
}

QCoro::Task<ProcessedFile> FileProcessor::process(QUrl url, std::optional<QString> storedHash)
{
    Worker& worker = pickWorker();
    ++worker.load;
    struct Release {
        Worker& worker;
        ~Release() { --worker.load; }
    } release{worker};
    auto work = [this, url, storedHash] { return processHere(url, storedHash); };
    co_return co_await worker.actor.run(std::move(work));
}

QCoro::Task<ProcessedFile> FileProcessor::processHere(QUrl url, std::optional<QString> storedHash)
{
    using Case = ProcessingError::Case;
    const QString path = url.toLocalFile();
    if (!localPaths::isText(path))
        throw ProcessingError::nameNotText();

    const auto metadata = readFileMetadata(path);
    if (!metadata)
        throw ProcessingError::of(Case::cannotReadFileMetadata);

    QString hash;
    try {
        const SHA256Digest digest = sha256OfFile(QUrl::fromLocalFile(path));
        hash =
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
    } catch (const std::exception&) {
        throw ProcessingError::of(Case::hashingFailed);
    }

    if (storedHash && *storedHash == hash) {
        // The same content under a new date (restored, copied with its dates, touched): its
        // index stands; only the dates are new.
        ProcessedFile unchanged;
        unchanged.record = fileRecord(path, hash, *metadata, scheduler_.now());
        unchanged.unchanged = true;
        co_return unchanged;
    }

    const FileHandler* handler = nullptr;
    try {
        handler = &registry_.handler(path);
    } catch (const std::exception& error) {
        throw ProcessingError::requirementsFailed(describe(error));
    }

    std::optional<ExtractedContent> content;
    std::optional<QString> extractionFailure;
    try {
        content = co_await handler->extract(path);
    } catch (const ExtractionError& error) {
        extractionFailure = error.localizedDescription();
    } catch (const std::exception&) {
        content.reset();
    }
    if (extractionFailure)
        throw ProcessingError::contentExtractionFailed(*extractionFailure);
    if (!content)
        throw ProcessingError::of(Case::contentExtractionFailed);

    if (!chunking::isMeaningfulContent(*content))
        throw ProcessingError::of(Case::noMeaningfulContent);

    std::vector<ChunkedContents> chunks = chunking::chunkContent(*content);
    content.reset();
    if (chunks.empty())
        throw ProcessingError::of(Case::chunkingFailed);
    if (chunks.size() > size_t(maxChunks))
        throw ProcessingError::of(Case::tooManyChunks);

    QStringList texts;
    texts.reserve(qsizetype(chunks.size()));
    for (const ChunkedContents& chunk : chunks)
        texts.append(chunk.text);
    std::vector<std::vector<float>> vectors;
    std::optional<QString> embeddingFailure;
    std::optional<QString> modelMissing;
    try {
        vectors = co_await embedder_.embed(std::move(texts));
    } catch (const EmbeddingModelUnavailable& error) {
        modelMissing = error.localizedDescription();
    } catch (const std::exception& error) {
        embeddingFailure = describe(error);
    } catch (...) {
        embeddingFailure = QStringLiteral("Unknown error");
    }
    if (modelMissing)
        throw ProcessingError::modelUnavailable(*modelMissing);
    if (embeddingFailure)
        throw ProcessingError::embeddingFailed(*embeddingFailure);
    if (vectors.size() != chunks.size())
        throw ProcessingError::of(Case::embeddingCountMismatch);

    ProcessedFile result;
    result.record = fileRecord(path, hash, *metadata, scheduler_.now());
    result.chunks.reserve(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        result.chunks.push_back(ChunkRecord{path, hash, chunks[i].index, std::move(chunks[i].text),
                                            ChunkEmbedding::fromFloats(std::move(vectors[i]))});
    }
    co_return result;
}

} // namespace vx
