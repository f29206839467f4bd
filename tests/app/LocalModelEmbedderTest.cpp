#include "app/LocalModelEmbedder.h"

#include "documents/extraction/FileHandlers.h"
#include "documents/processing/FileProcessor.h"
#include "tests/embeddings/runner/RunnerTestSupport.h"
#include "tests/support/TaskResults.h"
#include "tests/support/VirtualScheduler.h"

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
        options.loader = [this](QString id) -> QCoro::Task<std::shared_ptr<ModelContainer>> {
            loads << id;
            if (failLoads)
                throw EmbeddingError::modelLoadFailed(
                    id, std::make_exception_ptr(EmbedderError(QStringLiteral("the model hub cannot be reached"))));
            co_return std::make_shared<ModelContainer>(std::make_shared<embeddings::test::RecordingModel>(), embeddings::test::byteLevelTokenizer());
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

TEST(LocalModelEmbedder, AModelThatCannotBeLoadedFailsEachFileWithTheReason)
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
    EXPECT_EQ(error->errorCase(), FileProcessor::ProcessingError::Case::embeddingFailed);
    EXPECT_TRUE(error->localizedDescription().startsWith(
        QStringLiteral("Embedding failed: Failed to load embedding model 'mlx-community/Qwen3-Embedding-0.6B-4bit-DWQ': ")))
        << error->localizedDescription().toStdString();
    // The next file tries again: a model that comes back is used.
    fixture.failLoads = false;
    EXPECT_FALSE(resultOf(processor.process(QUrl::fromLocalFile(path))).chunks.empty());
}

} // namespace
