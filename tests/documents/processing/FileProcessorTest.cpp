// The file processor on real files, with the fake embedder.

#include "tests/documents/support/DocumentFixtures.h"
#include "tests/documents/support/PipelineSupport.h"

#include "core/crypto/Crypto.h"
#include "documents/database/DocumentDatabase.h"
#include "documents/extraction/FileHandlers.h"
#include "documents/locations/FileFilters.h"
#include "documents/processing/FakeEmbedder.h"
#include "documents/processing/FileProcessor.h"
#include "documents/processing/ProcessingQueue.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vx;
using namespace vx::test;
using namespace std::chrono_literals;
using ProcessingCase = FileProcessor::ProcessingError::Case;

namespace {

class FileProcessorTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    FakeEmbedder embedder;
    FileHandlerRegistry registry;
    VirtualScheduler scheduler;
    FileProcessor processor{embedder, registry, scheduler, 2};

    std::exception_ptr failureFor(const QString& path) { return failureOf(processor.process(QUrl::fromLocalFile(path))); }
};

// Lines short enough to stay on a PDF page.
QString wrapped(const QString& text)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ')) {
        if (line.size() + word.size() > 60) {
            lines.append(line);
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    lines.append(line);
    return lines.join(u'\n');
}

} // namespace

TEST_F(FileProcessorTest, EachFailureHasItsCaseAndText)
{
    struct Row {
        const char* name;
        std::function<QString()> make;
        ProcessingCase expectedCase;
        QString expectedText;
    };
    const std::vector<Row> rows = {
        {"missing file", [&] { return folder.filePath(QStringLiteral("missing.txt")); },
         ProcessingCase::cannotReadFileMetadata, QStringLiteral("Cannot read file metadata")},
        {"FIFO named like a document", [&] { return makeFifo(folder, QStringLiteral("pipe.txt")); },
         ProcessingCase::cannotReadFileMetadata, QStringLiteral("Cannot read file metadata")},
        {"folder named like a document",
         [&] {
             QDir(folder.path()).mkdir(QStringLiteral("folder.txt"));
             return folder.filePath(QStringLiteral("folder.txt"));
         },
         ProcessingCase::cannotReadFileMetadata, QStringLiteral("Cannot read file metadata")},
        {"PDF over its limit", [&] { return writeFileOfSize(folder, QStringLiteral("huge.pdf"), 60'000'000); },
         ProcessingCase::requirementsFailed, QStringLiteral("File too large (60000000 bytes), max 52428800")},
        {"unsupported type", [&] { return writeFile(folder, QStringLiteral("data.json"), R"({"a": 1})"); },
         ProcessingCase::requirementsFailed, QStringLiteral("Unsupported file type: public.json")},
        {"only whitespace", [&] { return writeFile(folder, QStringLiteral("blank.txt"), " \n\t \n"); },
         ProcessingCase::contentExtractionFailed, QStringLiteral("Failed to extract content from file")},
        {"40 characters of prose",
         [&] { return writeFile(folder, QStringLiteral("short.txt"), "The cat sat on the mat by the door now."); },
         ProcessingCase::noMeaningfulContent, QStringLiteral("File does not contain meaningful text content")},
        {"text of 51 windows",
         [&] {
             // 174,101 characters: the 51st window is one character, not blank.
             const QString text = prose(2100, 1).left(174'100) + QStringLiteral("x");
             return writeFile(folder, QStringLiteral("long.txt"), text.toUtf8());
         },
         ProcessingCase::tooManyChunks, QStringLiteral("Too many lines or pages (chunk limit reached)")},
        {"PDF of 51 page chunks",
         [&] {
             QStringList pages;
             for (int i = 0; i < 51; ++i)
                 pages.append(wrapped(prose(3, i)));
             return writePDF(folder, QStringLiteral("pages.pdf"), pages);
         },
         ProcessingCase::tooManyChunks, QStringLiteral("Too many lines or pages (chunk limit reached)")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto failure = failureFor(row.make());
        const auto error = errorAs<FileProcessor::ProcessingError>(failure);
        ASSERT_TRUE(error) << describe(failure).toStdString();
        EXPECT_EQ(error->errorCase(), row.expectedCase);
        EXPECT_EQ(error->localizedDescription(), row.expectedText);
    }
    EXPECT_EQ(embedder.embedCalls(), 0);
}

TEST_F(FileProcessorTest, EmbedderFailuresAndMiscountsFailTheFile)
{
    const QString path = writeFile(folder, QStringLiteral("note.txt"), prose(4).toUtf8());

    embedder.setFailure(QStringLiteral("The model could not be loaded"));
    auto error = errorAs<FileProcessor::ProcessingError>(failureFor(path));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ProcessingCase::embeddingFailed);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Embedding failed: The model could not be loaded"));

    embedder.setFailure(std::nullopt);
    for (const int skew : {-1, 1}) {
        embedder.setCountSkew(skew);
        error = errorAs<FileProcessor::ProcessingError>(failureFor(path));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("Embedding count does not match chunk count"));
    }
    EXPECT_EQ(embedder.embedCalls(), 3); // one batch per file
}

TEST_F(FileProcessorTest, ASuccessfulFileHasItsRecordsAndOneVectorPerChunk)
{
    // 9,000 characters of prose: three windows.
    const QString text = prose(200).left(9000);
    const QString path = writeFile(folder, QStringLiteral("report.md"), text.toUtf8());
    const TimePoint started = scheduler.now();
    scheduler.advance(1500ms);

    const ProcessedFile result = resultOf(processor.process(QUrl::fromLocalFile(path)));

    const SHA256Digest digest = sha256OfFile(QUrl::fromLocalFile(path));
    const QString hash = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()), 32).toHex());
    EXPECT_EQ(result.record.path, path);
    EXPECT_EQ(result.record.hash, hash);
    EXPECT_EQ(result.record.uti, QStringLiteral("net.daringfireball.markdown"));
    EXPECT_EQ(result.record.size, QFileInfo(path).size());
    EXPECT_EQ(result.record.indexedAt, started + 1500ms);
    EXPECT_FALSE(result.record.uploadedAt);

    // The file system's own dates: the birth time where it keeps one, else the modification time.
    struct statx stat {};
    ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME | STATX_MTIME, &stat), 0);
    const auto toTime = [](const struct statx_timestamp& t) {
        return TimePoint(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
    };
    EXPECT_EQ(result.record.modifiedAt, toTime(stat.stx_mtime));
    EXPECT_EQ(result.record.createdAt, (stat.stx_mask & STATX_BTIME) ? toTime(stat.stx_btime) : toTime(stat.stx_mtime));

    ASSERT_EQ(result.chunks.size(), 3u);
    for (size_t i = 0; i < result.chunks.size(); ++i) {
        const ChunkRecord& chunk = result.chunks[i];
        EXPECT_EQ(chunk.filePath, path);
        EXPECT_EQ(chunk.fileHash, hash);
        EXPECT_EQ(chunk.index.type, ChunkIndexType::chunk);
        EXPECT_EQ(chunk.index.value, qint64(i));
        EXPECT_EQ(chunk.embedding.floats(), embedder.vectorFor(chunk.text));
    }
}

// The same content under a new date (a backup restored, a copy that kept its dates) is known
// by its hash: nothing is extracted or embedded again.
TEST_F(FileProcessorTest, ContentAlreadyIndexedComesOutUnchanged)
{
    const QString path = writeFile(folder, QStringLiteral("same.md"), prose(12, 2).toUtf8());
    const ProcessedFile first = resultOf(processor.process(QUrl::fromLocalFile(path)));
    ASSERT_FALSE(first.unchanged);
    const int calls = embedder.embedCalls();

    const ProcessedFile again = resultOf(processor.process(QUrl::fromLocalFile(path), first.record.hash));
    EXPECT_TRUE(again.unchanged);
    EXPECT_TRUE(again.chunks.empty());
    EXPECT_EQ(again.record.hash, first.record.hash);
    EXPECT_EQ(again.record.modifiedAt, first.record.modifiedAt);
    EXPECT_EQ(embedder.embedCalls(), calls);

    const ProcessedFile other = resultOf(processor.process(QUrl::fromLocalFile(path), QString(64, u'0')));
    EXPECT_FALSE(other.unchanged);
    EXPECT_FALSE(other.chunks.empty());
}

TEST_F(FileProcessorTest, PagesStayPagesAndShortPagesAreJoined)
{
    QStringList longPages;
    for (int i = 0; i < 3; ++i)
        longPages.append(wrapped(prose(6, i)));
    const auto paged =
        resultOf(processor.process(QUrl::fromLocalFile(writePDF(folder, QStringLiteral("paged.pdf"), longPages))));
    ASSERT_EQ(paged.chunks.size(), 3u);
    EXPECT_EQ(paged.chunks[2].index.toString(), QStringLiteral("page_3"));
    EXPECT_EQ(paged.record.uti, QStringLiteral("com.adobe.pdf"));

    // 60 pages of one short line each: joined into one text of one window.
    QStringList shortPages;
    for (int i = 0; i < 60; ++i)
        shortPages.append(QStringLiteral("Page %1 of the minutes.").arg(i));
    shortPages[0] = wrapped(prose(2));
    const auto joined =
        resultOf(processor.process(QUrl::fromLocalFile(writePDF(folder, QStringLiteral("short.pdf"), shortPages))));
    ASSERT_EQ(joined.chunks.size(), 1u);
    EXPECT_EQ(joined.chunks[0].index.toString(), QStringLiteral("chunk_0"));
}

TEST_F(FileProcessorTest, TheSharedEmbedderIsWhicheverIsInstalled)
{
    const QString path = writeFile(folder, QStringLiteral("note.txt"), prose(4).toUtf8());
    FileProcessor shared(Embedder::shared(), registry, scheduler, 1);
    const auto error = errorAs<FileProcessor::ProcessingError>(failureOf(shared.process(QUrl::fromLocalFile(path))));
    // Without an embedder (before the application installs one, or after it lets go at quit) a
    // file waits for the model instead of being recorded as failed.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), FileProcessor::ProcessingError::Case::modelUnavailable);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("The document model is not available: No embedding model is available"));

    auto installed = std::make_shared<FakeEmbedder>();
    {
        const ScopedInstall install = Embedder::installShared(installed);
        EXPECT_EQ(resultOf(shared.process(QUrl::fromLocalFile(path))).chunks.size(), 1u);
        EXPECT_EQ(installed->embedCalls(), 1);
    }
    EXPECT_TRUE(errorAs<FileProcessor::ProcessingError>(failureOf(shared.process(QUrl::fromLocalFile(path)))));
    EXPECT_EQ(installed->embedCalls(), 1);
}

// Names in another encoding than UTF-8 (Latin-1 from an old archive, say) are neither skipped
// in silence nor mixed up with each other: each is found under its own bytes and reported as
// failed with the reason, because the index and the server carry names as text.
TEST_F(FileProcessorTest, NamesThatAreNotUtf8AreReportedAsFailedEachOnItsOwn)
{
    const QByteArray base = QFile::encodeName(folder.path()) + '/';
    for (const char* name : {"caf\xe9-latin1.txt", "caf\xe8-latin1.txt"}) {
        const QByteArray path = base + name;
        const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(descriptor, 0);
        const QByteArray text = prose(8, 3).toUtf8();
        ASSERT_EQ(::write(descriptor, text.constData(), size_t(text.size())), text.size());
        ::close(descriptor);
    }
    const QList<QUrl> found = enumerateIndexableFiles(QUrl::fromLocalFile(folder.path()), registry);
    ASSERT_EQ(found.size(), 2);
    EXPECT_NE(found[0], found[1]);

    NotificationCenter center;
    DocumentDatabase database{folder.filePath(QStringLiteral("documents.sqlite3")), scheduler};
    std::optional<DocumentProcessingQueue> queue;
    queue.emplace(processor, database, embedder, center, scheduler);
    resultOf(queue->enqueue(QSet<QUrl>(found.begin(), found.end())));
    EXPECT_EQ(resultOf(queue->queuedFiles()).size(), 2);
    resultOf(queue->processNext());
    ASSERT_TRUE(waitUntil([&] { return resultOf(queue->failedFiles()).size() == 2; }, 10'000));
    for (const auto& failure : resultOf(queue->failedFiles()))
        EXPECT_EQ(
            failure.errorMessage(),
            QStringLiteral("The file name is not valid UTF-8 text, so it can't be indexed. Rename the file to index it."));
    EXPECT_EQ(embedder.embedCalls(), 0);
    queue.reset();
}

// Quitting never waits on a PDF being read: the reader goes with the processor's workers.
TEST(FileProcessorShutdown, APdfBeingReadNeverHoldsTheProcessorBack)
{
    QTemporaryDir folder;
    const QString heavy = writeHeavyPDF(folder, QStringLiteral("heavy.pdf"), 40ll * 1024 * 1024);
    VirtualScheduler clock;
    std::vector<std::unique_ptr<FileHandler>> handlers;
    handlers.push_back(std::make_unique<PdfHandler>(clock));
    const FileHandlerRegistry registry(std::move(handlers));
    FakeEmbedder embedder;
    auto processor = std::make_unique<FileProcessor>(embedder, registry, clock, 1);
    auto processing = processor->process(QUrl::fromLocalFile(heavy));
    ASSERT_TRUE(waitUntil([] { return pdfReaders().size() == 1; }));
    processor.reset();
    EXPECT_TRUE(waitUntil([] { return pdfReaders().isEmpty(); }));
}
