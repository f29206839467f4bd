#include "app/LocalModelEmbedder.h"

#include "documents/extraction/FileHandlers.h"
#include "documents/processing/FileProcessor.h"
#include "tests/embeddings/runner/RunnerTestSupport.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::embeddings;
using vx::test::errorAs;
using vx::test::failureOf;
using vx::test::resultOf;

namespace {

// A pool on the GUI thread whose loader gives the recording model, or fails like a model
// that cannot be downloaded.
struct PoolFixture {
    vx::test::VirtualScheduler clock;
    QStringList loads;
    bool failLoads = false;
    // The load reports a quarter of its download, then waits a second of the fixture's time.
    bool slowDownload = false;
    std::unique_ptr<ModelPool> pool;

    // The pool lets go of memory in the background, over a short wait: let that finish.
    ~PoolFixture()
    {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }

    PoolFixture()
    {
        ModelPool::Options options;
        options.executor = &Executor::main();
        options.scheduler = &clock;
        options.log = [](const QString&) {};
        options.runnerOptions = {&Executor::main(), &clock};
        options.loader = [this](QString id,
                                DownloadProgressHandler progress) -> QCoro::Task<std::shared_ptr<ModelContainer>> {
            loads << id;
            if (slowDownload) {
                progress({1000, 4000});
                co_await clock.sleep(std::chrono::seconds(1));
            }
            if (failLoads)
                throw EmbeddingError::modelLoadFailed(
                    id, std::make_exception_ptr(EmbedderError(QStringLiteral("the model hub cannot be reached"))));
            co_return std::make_shared<ModelContainer>(std::make_shared<embeddings::test::RecordingModel>(),
                                                       embeddings::test::byteLevelTokenizer());
        };
        pool = std::make_unique<ModelPool>(std::move(options));
    }
};

TEST(LocalModelEmbedder, EmbedsEveryTextWithTheDocumentModel)
{
    PoolFixture fixture;
    LocalModelEmbedder embedder(*fixture.pool);
    const auto vectors = resultOf(embedder.embed({QStringLiteral("a"), QStringLiteral("abc"), QStringLiteral("ab")}));
    ASSERT_EQ(vectors.size(), 3u);
    // The recording model puts a one at the row's token count (modulo four): order is kept.
    EXPECT_NE(vectors[0], vectors[1]);
    EXPECT_NE(vectors[1], vectors[2]);
    EXPECT_EQ(fixture.loads, QStringList{QString::fromLatin1(documentEmbeddingModel)});
    resultOf(embedder.clearCache());
    EXPECT_TRUE(resultOf(fixture.pool->heldModels()).isEmpty());
}

// A model that cannot be had is not a fault of the file: the file waits for it (the queue
// holds it back), and the status says why.
TEST(LocalModelEmbedder, AModelThatCannotBeLoadedMakesFilesWaitAndSaysWhy)
{
    PoolFixture fixture;
    fixture.failLoads = true;
    LocalModelEmbedder embedder(*fixture.pool);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 30; ++i)
        file.write("The committee met on Tuesday to review the budget for the coming year and agreed to "
                   "fund the library's new reading room before the winter. ");
    file.close();
    FileProcessor processor(embedder, FileHandlerRegistry::shared(), fixture.clock);
    const auto error = errorAs<FileProcessor::ProcessingError>(failureOf(processor.process(QUrl::fromLocalFile(path))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), FileProcessor::ProcessingError::Case::modelUnavailable);
    const EmbeddingModelStatus status = embedder.modelStatus();
    EXPECT_EQ(status.state, EmbeddingModelStatus::State::unavailable);
    EXPECT_TRUE(status.problem.contains(QStringLiteral("the model hub cannot be reached"))) << status.problem.toStdString();
    // The next file tries again: a model that comes back is used, and nothing is wrong any more.
    fixture.failLoads = false;
    EXPECT_FALSE(resultOf(processor.process(QUrl::fromLocalFile(path))).chunks.empty());
    EXPECT_EQ(embedder.modelStatus().state, EmbeddingModelStatus::State::idle);
}

TEST(LocalModelEmbedder, ItsStatusFollowsTheDownload)
{
    PoolFixture fixture;
    fixture.slowDownload = true;
    LocalModelEmbedder embedder(*fixture.pool);
    EXPECT_EQ(embedder.modelStatus().state, EmbeddingModelStatus::State::idle);
    auto embedding = embedder.embed({QStringLiteral("a")});
    ASSERT_TRUE(
        vx::test::waitUntil([&] { return embedder.modelStatus().state == EmbeddingModelStatus::State::downloading; }));
    EXPECT_EQ(embedder.modelStatus().completedBytes, 1000);
    EXPECT_EQ(embedder.modelStatus().totalBytes, 4000);
    fixture.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(resultOf(std::move(embedding)).size(), 1u);
    EXPECT_EQ(embedder.modelStatus().state, EmbeddingModelStatus::State::idle);
}

} // namespace
